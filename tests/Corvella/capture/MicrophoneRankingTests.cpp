#include "Corvella/capture/MicrophoneRankingDrag.h"
#include "Corvella/capture/MicrophoneRankingModel.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/hardware/Hardware.h"

#include "FakeDevices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace corvella;
using namespace capturetest;
namespace T = TransportType;

namespace {
struct RankingFixture {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + "/prefs.conf"};
    std::shared_ptr<FakeDeviceClient> client = std::make_shared<FakeDeviceClient>();
    bool clamshell = false;
    MicrophoneRankingModel model{client, [this] { return clamshell; }, prefs};
    QString key = tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::voiceInputRanking);
};
}  // namespace

TEST(RankedInputDevice, StoredFormRoundTripsByteForByte) {
    const std::vector<RankedInputDevice> ranking = {{"usb-1/2", "Desk \"Mic\""}, {"bt", "Kopfhörer"}};
    const QByteArray encoded = RankedInputDevice::encode(ranking);
    EXPECT_EQ(encoded, QByteArray(R"([{"uid":"usb-1\/2","name":"Desk \"Mic\""},{"uid":"bt","name":"Kopfhörer"}])"));
    EXPECT_EQ(RankedInputDevice::decode(encoded), ranking);
    EXPECT_EQ(RankedInputDevice::encode(*RankedInputDevice::decode(encoded)), encoded);
    EXPECT_EQ(RankedInputDevice::decode(R"([{"uid":"a","name":"A"},{"uid":"b"}])"), std::nullopt);
    EXPECT_EQ(RankedInputDevice::decode(R"([{"uid":"a","name":3}])"), std::nullopt);
    EXPECT_EQ(RankedInputDevice::encode({}), QByteArray("[]"));
}

TEST(RankedInputDevice, PreferredInputTable) {
    const std::vector<MicrophoneInput> inputs = {{"builtin", T::builtIn}, {"bt", T::bluetoothLE}, {"usb", T::usb}};
    EXPECT_EQ(preferredInput({}, inputs, T::bluetoothLE), "builtin");
    EXPECT_EQ(preferredInput({}, inputs, T::usb), std::nullopt);
    EXPECT_EQ(preferredInput({{"gone", ""}, {"usb", ""}}, inputs, T::bluetooth), "usb");
    EXPECT_EQ(preferredInput({}, {{"usb", T::usb}}, T::bluetooth), std::nullopt);
}

TEST(MicrophoneRankingModel, InUseFollowsRankingBluetoothAndLid) {
    RankingFixture f;
    f.client->add(1, mic("builtin", T::builtIn, "Built-in Microphone"));
    f.client->add(2, mic("headset", T::bluetooth, "Headset"));
    f.client->defaultInput = 2;
    f.model.refresh();
    EXPECT_EQ(f.model.inUseUID(), "builtin");
    EXPECT_TRUE(f.model.prefersBuiltInOverBluetooth());
    f.model.add({"headset", "Headset"});
    EXPECT_EQ(f.model.inUseUID(), "headset");
    EXPECT_FALSE(f.model.prefersBuiltInOverBluetooth());

    // Lid closed: the built-in microphone stays listed but is passed over.
    f.model.remove("headset");
    f.model.add({"builtin", "Built-in"});
    f.clamshell = true;
    f.model.refresh();
    EXPECT_TRUE(f.model.isLidClosed("builtin"));
    EXPECT_FALSE(f.model.isLidClosed("headset"));
    EXPECT_EQ(f.model.inUseUID(), std::nullopt);

    // An unplugged ranked microphone has no name of the device's (the list shows its stored one); a
    // plugged-in one is named as the device says.
    f.model.add({"usb", "Old USB"});
    EXPECT_FALSE(f.model.isConnected("usb"));
    EXPECT_FALSE(f.model.connectedNames().contains("usb"));
    EXPECT_EQ(f.model.connectedNames().value("builtin").toString(), "Built-in Microphone");
}

TEST(MicrophoneRankingModel, EditsSaveThenAssignThenNotify) {
    RankingFixture f;
    int changes = 0;
    f.model.onChange = [&] {
        ++changes;
        // Saved before the callback runs.
        EXPECT_EQ(RankedInputDevice::load(f.prefs), f.model.ranking());
    };
    for (const char* uid : {"a", "b", "c"}) f.model.add({uid, uid});
    auto uids = [&] {
        QStringList out;
        for (const auto& e : f.model.ranking()) out << e.uid;
        return out.join(',');
    };
    f.model.moveTo("c", 0);
    EXPECT_EQ(uids(), "c,a,b");
    f.model.moveBy("b", 1);  // already last
    EXPECT_EQ(uids(), "c,a,b");
    f.model.moveTo("c", 2);
    EXPECT_EQ(uids(), "a,b,c");
    f.model.moveTo("a", -1);
    f.model.moveTo("missing", 0);
    EXPECT_EQ(changes, 5);
    f.model.add({"a", "twice"});
    f.model.remove("a");
    EXPECT_EQ(uids(), "b,c");
    f.model.remove("nothing");
    EXPECT_EQ(changes, 8) << "remove saves even when nothing matched";
    f.prefs.setValue(f.key, QByteArray(R"([{"uid":"a"}])"));
    f.model.refresh();
    EXPECT_TRUE(f.model.ranking().empty());
}

TEST(MicrophoneRankingModel, ObservesDevicesWhileShown) {
    RankingFixture f;
    f.model.startObserving();
    ASSERT_TRUE(f.client->deviceListHandler);
    QSignalSpy connected(&f.model, &MicrophoneRankingModel::connectedChanged);
    f.client->add(7, mic("new", T::usb, "New"));
    f.client->deviceListHandler();
    EXPECT_EQ(connected.count(), 1);
    EXPECT_EQ(f.model.unrankedDevices().size(), 1u);
    f.client->deviceListHandler();
    EXPECT_EQ(connected.count(), 1) << "notifies only on change";
    f.model.stopObserving();
    EXPECT_FALSE(f.client->deviceListHandler);
    EXPECT_FALSE(f.client->defaultInputHandler);
}

TEST(ClamshellMode, NeedsBatteryNoPanelAndAScreen) {
    struct Case {
        bool battery, panel;
        int screens;
        bool expected;
    };
    for (const Case c : {Case{true, false, 1, true}, Case{true, true, 2, false}, Case{true, false, 0, false},
                         Case{false, false, 1, false}}) {
        platform::hardware::FakeHardware hw;  // a fresh object: the battery is read once per object
        hw.battery = c.battery;
        hw.builtInDisplay = c.panel;
        hw.screens = c.screens;
        EXPECT_EQ(isClamshellMode(hw), c.expected);
    }
}

TEST(MicrophoneRankingDrag, DropIndexHysteresisAndRowOffsets) {
    RankingFixture f;
    for (const char* uid : {"a", "b", "c"}) f.model.add({uid, uid});
    MicrophoneRankingDrag drag;
    drag.setModel(&f.model);
    drag.setRowStride(44);
    drag.dragChanged("a", 27);  // 0.61 of a row
    EXPECT_EQ(drag.dropIndex(), 1);
    EXPECT_EQ(drag.rowOffset(1), -44);
    EXPECT_EQ(drag.rowOffset(2), 0);
    EXPECT_EQ(drag.rowOffset(0), 0) << "the dragged row moves by its translation only";
    drag.dragChanged("a", 19);  // 0.43: holds
    EXPECT_EQ(drag.dropIndex(), 1);
    drag.dragChanged("a", 17);  // 0.39: back
    EXPECT_EQ(drag.dropIndex(), 0);
    drag.dragChanged("a", 500);
    EXPECT_EQ(drag.dropIndex(), 2) << "never below the last row";
    drag.dragChanged("a", -500);
    EXPECT_EQ(drag.dropIndex(), 0) << "never above the first";

    drag.dragChanged("a", 90);
    ASSERT_EQ(drag.dropIndex(), 2);
    EXPECT_TRUE(drag.dragEnded("a"));
    EXPECT_EQ(f.model.ranking()[2].uid, "a");
    EXPECT_DOUBLE_EQ(drag.dragTranslation(), 90 - 88) << "lands where it was let go";
    EXPECT_EQ(drag.draggingUID(), "a") << "highlight stays until the row has settled";
    drag.settled();
    EXPECT_EQ(drag.draggingUID(), std::nullopt);

    drag.dragChanged("c", -44);
    EXPECT_EQ(drag.rowOffset(0), 44);
    drag.setRowStride(0);
    EXPECT_FALSE(drag.dragEnded("c")) << "no row height known: only the state is cleared";
    EXPECT_EQ(drag.draggingUID(), std::nullopt);
}
