#include "Corvella/capture/CaptureQml.h"
#include "Corvella/capture/MicrophoneRankingModel.h"
#include "TessalineUtils/Preferences.h"

#include "FakeDevices.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTemporaryDir>

using namespace corvella;
using namespace capturetest;

namespace {
QStringList visibleTexts(QQuickItem* item) {
    QStringList out;
    if (!item->isVisible()) return out;
    const QVariant text = item->property("text");
    if (text.isValid() && !text.toString().isEmpty() && item->inherits("QQuickText")) out << text.toString();
    for (auto* child : item->childItems()) out << visibleTexts(child);
    return out;
}
}  // namespace

TEST(MicrophoneRankingList, ShowsHeaderRowsStatusAndBluetoothNote) {
    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + "/p.conf");
    auto client = std::make_shared<FakeDeviceClient>();
    client->add(1, mic("builtin", TransportType::builtIn, "Built-in Microphone"));
    client->add(2, mic("headset", TransportType::bluetooth, "Headset"));
    client->defaultInput = 2;
    MicrophoneRankingModel model(
        client, [] { return false; }, prefs);
    model.refresh();

    QQmlEngine engine;
    registerCaptureQml(engine);
    QQmlComponent component(&engine);
    component.setData(R"(
        import QtQuick
        import Corvella.Capture
        Item {
            width: 400; height: 400
            property alias list: list
            MicrophoneRankingList { id: list; model: rankingModel; width: 400 }
        })",
                      QUrl());
    engine.rootContext()->setContextProperty("rankingModel", &model);
    std::unique_ptr<QObject> root(component.create(engine.rootContext()));
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* item = qobject_cast<QQuickItem*>(root.get());

    QStringList texts = visibleTexts(item);
    EXPECT_TRUE(texts.contains("System default"));
    EXPECT_TRUE(texts.contains("Headset")) << "the default's name under the header";
    EXPECT_FALSE(texts.contains("In use")) << "the built-in microphone stands in for the Bluetooth default";
    EXPECT_TRUE(texts.filter("because Bluetooth starts slower").size() == 1);
    EXPECT_TRUE(texts.filter("Add microphone").size() == 1);

    model.add({"headset", "Headset"});
    model.add({"usb", "Old USB"});
    QCoreApplication::processEvents();
    texts = visibleTexts(item);
    EXPECT_TRUE(texts.contains("In use"));
    EXPECT_TRUE(texts.contains("Not plugged in"));
    EXPECT_TRUE(texts.contains("Old USB"));
    EXPECT_TRUE(texts.contains("1"));
    EXPECT_TRUE(texts.contains("2"));
    EXPECT_TRUE(texts.filter("because Bluetooth starts slower").isEmpty());

    model.add({"builtin", "Built-in"});
    QCoreApplication::processEvents();
    EXPECT_TRUE(visibleTexts(item).filter("Add microphone").isEmpty()) << "every connected microphone is ranked";
}
