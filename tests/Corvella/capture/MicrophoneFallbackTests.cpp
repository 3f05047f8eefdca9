#include "Corvella/capture/MicrophoneFallback.h"

#include "FakeDevices.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace capturetest;
namespace T = TransportType;

namespace {
MicrophoneCandidate pinned(const QString& uid) {
    return {uid, false};
}
MicrophoneCandidate followsDefault(const QString& uid) {
    return {uid, true};
}
}  // namespace

TEST(MicrophoneFallback, CandidateListTable) {
    const std::vector<MicrophoneInput> inputs = {{"builtin", T::builtIn},
                                                 {"usb", T::usb},
                                                 {"bt", T::bluetooth},
                                                 {"virt", T::virtualDevice},
                                                 {"agg", T::aggregate}};
    struct Case {
        const char* name;
        std::vector<RankedInputDevice> ranking;
        std::optional<QString> defaultUID;
        std::vector<QString> appeared;
        bool lidClosed;
        std::vector<MicrophoneCandidate> expected;
    };
    const std::vector<Case> cases = {
        {"bluetooth default, built-in substitutes",
         {},
         "bt",
         {},
         false,
         {pinned("builtin"), followsDefault("bt"), pinned("usb")}},
        {"plain default first", {}, "usb", {}, false, {followsDefault("usb"), pinned("builtin"), pinned("bt")}},
        {"ranked wins; unplugged ranked skipped; default ranked is pinned",
         {{"gone", "Gone"}, {"usb", "USB"}, {"usb", "again"}},
         "usb",
         {},
         false,
         {pinned("usb"), pinned("builtin"), pinned("bt")}},
        {"lid closed drops built-in everywhere",
         {{"builtin", "B"}},
         "bt",
         {},
         true,
         {followsDefault("bt"), pinned("usb")}},
        {"appeared after default, virtual only when appeared",
         {},
         "usb",
         {"virt", "usb", "missing"},
         false,
         {followsDefault("usb"), pinned("virt"), pinned("builtin"), pinned("bt")}},
        {"virtual default follows the default",
         {},
         "virt",
         {},
         false,
         {followsDefault("virt"), pinned("builtin"), pinned("usb"), pinned("bt")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MicrophoneFallback::candidates(c.ranking, inputs, c.defaultUID, c.appeared, c.lidClosed), c.expected);
    }
    const std::vector<MicrophoneInput> onlyBuiltIn = {{"builtin", T::builtIn}};
    EXPECT_TRUE(MicrophoneFallback::candidates({}, onlyBuiltIn, "builtin", {}, true).empty());
}

TEST(MicrophoneFallback, PickAndMoveOnWriteOffTheBoundMicrophone) {
    FakeDeviceClient client;
    client.add(1, mic("usb", T::usb));
    client.add(2, mic("builtin", T::builtIn));
    client.add(3, mic("cam", T::usb));
    client.defaultInput = 1;
    MicrophoneFallback fallback([] { return std::vector<RankedInputDevice>{}; });

    EXPECT_EQ(fallback.pickInput(client, false), std::nullopt) << "the default is followed, not pinned";
    EXPECT_EQ(fallback.bound(), "usb");
    EXPECT_TRUE(fallback.moveOn({}, client, false));
    EXPECT_EQ(fallback.pickInput(client, false), "builtin");
    EXPECT_TRUE(fallback.moveOn({"cam"}, client, false));
    EXPECT_EQ(fallback.pickInput(client, false), "cam");
    EXPECT_FALSE(fallback.moveOn({}, client, false)) << "everything written off";
    EXPECT_EQ(fallback.pickInput(client, false), std::nullopt);
    EXPECT_EQ(fallback.bound(), std::nullopt);
    EXPECT_FALSE(fallback.moveOn({}, client, false)) << "nothing bound, nothing written off";
}

TEST(MicrophoneFallback, ArrivalsGoToTheHeadOfAppeared) {
    FakeDeviceClient client;
    MicrophoneFallback fallback([] { return std::vector<RankedInputDevice>{}; });
    fallback.moveOn({"A", "C"}, client, false);
    fallback.moveOn({"B", "A"}, client, false);
    EXPECT_EQ(fallback.appeared(), (std::vector<QString>{"B", "A", "C"}));
}

TEST(MicrophoneInput, ConnectedSkipsDevicesWithoutUID) {
    FakeDeviceClient client;
    client.add(1, mic("a", T::usb));
    auto noUID = mic("x", T::usb);
    noUID.uid.reset();
    client.add(2, noUID);
    auto output = mic("out", 0);
    output.input = false;
    client.add(3, output);
    EXPECT_EQ(MicrophoneInput::connected(client), (std::vector<MicrophoneInput>{{"a", T::usb}}));
}
