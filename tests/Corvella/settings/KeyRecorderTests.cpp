#include "Corvella/settings/KeyRecorder.h"
#include "platform/keys/KeyCodes.h"
#include "platform/keys/KeyState.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

int x11Code(VoiceModifierKey key) {
    return static_cast<int>(*platform::x11KeyCodeForInternal(VoiceModifierKeys::keyCode(key)));
}

const QString takenElsewhere =
    u"Something else on this computer is already taking this key, so Corvella may never see it. Quit whatever that is, or pick a different key."_qs;
const QString takenOver = u"Corvella takes this key over completely, so anything else using it stops working."_qs;

}  // namespace

TEST(KeyRecorder, TakesOnlyTheSixKeysAndSaysWhatTakingThemMeans) {
    KeyRecorder recorder(std::make_shared<platform::FakeKeyState>());
    EXPECT_EQ(recorder.symbol(), u"keyboard.badge.ellipsis"_qs);
    EXPECT_EQ(recorder.keyText(), QString());
    EXPECT_EQ(recorder.title(), u"Press the key you want"_qs);
    EXPECT_TRUE(recorder.hint().startsWith(u"Either Alt key, or Super, Ctrl and Shift on the right"_qs));

    // Left Shift, Left Ctrl, Left Super and a letter (internal codes 56, 59, 55, 0) change nothing.
    for (std::uint16_t code : {56, 59, 55, 0}) {
        recorder.keyEvent(static_cast<int>(*platform::x11KeyCodeForInternal(code)), true);
        EXPECT_TRUE(recorder.captured().isEmpty()) << code;
    }
    recorder.keyEvent(x11Code(VoiceModifierKey::option), false);
    EXPECT_TRUE(recorder.captured().isEmpty()) << "a release is no press";

    struct Case {
        VoiceModifierKey key;
        const char* symbol;
        const char* title;
    };
    const Case cases[] = {{VoiceModifierKey::optionLeft, "Alt", "Left Alt"},
                          {VoiceModifierKey::command, "Super", "Right Super"},
                          {VoiceModifierKey::controlRight, "Ctrl", "Right Ctrl"},
                          {VoiceModifierKey::shiftRight, "Shift", "Right Shift"}};
    for (const Case& c : cases) {
        recorder.keyEvent(x11Code(c.key), true);
        EXPECT_EQ(recorder.capturedKey(), c.key);
        EXPECT_EQ(recorder.symbol(), QString()) << "a captured key's cap is text";
        EXPECT_EQ(recorder.keyText(), QString::fromLatin1(c.symbol));
        EXPECT_EQ(recorder.title(), QString::fromLatin1(c.title));
    }
    EXPECT_TRUE(recorder.hint().startsWith(u"Corvella takes Right Shift over completely"_qs));
}

TEST(KeyRecorder, APressOnlyTheHardwareSawIsTakenElsewhereUntilItsEventArrives) {
    auto hardware = std::make_shared<platform::FakeKeyState>();
    const std::uint16_t rightCommand = VoiceModifierKeys::keyCode(VoiceModifierKey::command);
    const std::uint16_t rightOption = VoiceModifierKeys::keyCode(VoiceModifierKey::option);
    hardware->pressed = {rightCommand};
    KeyRecorder recorder(hardware);
    recorder.setActive(true);
    recorder.poll();
    EXPECT_TRUE(recorder.captured().isEmpty()) << "held when the sheet opened";

    hardware->pressed = {};
    recorder.poll();
    hardware->pressed = {rightCommand};
    recorder.poll();
    EXPECT_EQ(recorder.capturedKey(), VoiceModifierKey::command);
    EXPECT_FALSE(recorder.wasDelivered());
    EXPECT_EQ(recorder.hint(), takenElsewhere);

    recorder.keyEvent(x11Code(VoiceModifierKey::command), true);
    EXPECT_TRUE(recorder.wasDelivered());
    EXPECT_EQ(recorder.hint(), takenOver);

    // The event first, then the poll: still delivered.
    recorder.keyEvent(x11Code(VoiceModifierKey::option), true);
    hardware->pressed = {rightCommand, rightOption};
    recorder.poll();
    EXPECT_EQ(recorder.capturedKey(), VoiceModifierKey::option);
    EXPECT_TRUE(recorder.wasDelivered());
    recorder.setActive(false);
}
