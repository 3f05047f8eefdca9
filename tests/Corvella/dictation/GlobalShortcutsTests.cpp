#include "Corvella/dictation/GlobalShortcuts.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "TessalineUtils/Preferences.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;

namespace {

struct ParseCase {
    const char* stored;
    std::optional<ShortcutChord> expected;
};

TEST(ShortcutChord, ParsesTheStoredForm) {
    const std::vector<ParseCase> cases{
        {"8,2304,⌥⌘C", ShortcutChord{8, 2304, QStringLiteral("⌥⌘C")}},
        {"43,256,⌘,", ShortcutChord{43, 256, QStringLiteral("⌘,")}},
        {"8,2304", std::nullopt},
        {"x,2304,⌥⌘C", std::nullopt},
        {"8,2304,", std::nullopt},
        {"", std::nullopt},
        {"-1,256,A", std::nullopt},
        {"4294967296,256,A", std::nullopt},
        {",8,,2304,⌥⌘C", ShortcutChord{8, 2304, QStringLiteral("⌥⌘C")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortcutChord::fromStored(QString::fromUtf8(c.stored)), c.expected) << c.stored;
    EXPECT_EQ((ShortcutChord{8, 2304, QStringLiteral("⌥⌘C")}.storedForm()), QStringLiteral("8,2304,⌥⌘C"));
    EXPECT_EQ(GlobalShortcuts::defaultChord(GlobalShortcut::capture)->menuKeyEquivalent(), QStringLiteral("c"));
}

TEST(ShortcutChord, FromKeyDownNeedsARealModifier) {
    EXPECT_FALSE(ShortcutChord::fromKeyDown(0, EventFlags::shift, QStringLiteral("a")));
    EXPECT_FALSE(ShortcutChord::fromKeyDown(0, EventFlags::command, QString()));
    EXPECT_EQ(ShortcutChord::fromKeyDown(40, EventFlags::control | EventFlags::shift, QStringLiteral("k")),
              (ShortcutChord{40, 4608, QStringLiteral("⌃⇧K")}));
}

// Stored chords keep their old glyph labels; what is shown comes from the modifier bits and the key.
TEST(ShortcutChord, ShownLabelFollowsTheModifierBitsNotTheStoredGlyphs) {
    const std::pair<const char*, const char*> cases[] = {
        {"8,2304,⌥⌘C", "Alt+Super+C"},
        {"40,4608,⌃⇧K", "Ctrl+Shift+K"},
        {"15,768,⇧⌘R", "Shift+Super+R"},
        {"43,256,⌘,", "Super+,"},
        {"8,6912,⌘⇧⌥⌃C", "Ctrl+Alt+Shift+Super+C"},
        {"8,4096,⌥⌘C", "Ctrl+C"},  // the bits win over a label that disagrees
        {"8,2048,C", "Alt+C"},
    };
    for (const auto& [stored, shown] : cases)
        EXPECT_EQ(ShortcutChord::fromStored(QString::fromUtf8(stored))->displayLabel(), QString::fromUtf8(shown))
            << stored;
    EXPECT_EQ(GlobalShortcuts::defaultChord(GlobalShortcut::capture)->displayLabel(), QStringLiteral("Alt+Super+C"));
}

struct HotKeysFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    platform::FakeGlobalKeyGrabber grabber;
    std::vector<GlobalShortcut> fired;
    GlobalHotKeys hotKeys{grabber, prefs, [this](GlobalShortcut s) { fired.push_back(s); }};
    QString key(GlobalShortcut s) { return tessaline::SettingsKeys::rawValue(GlobalShortcuts::settingsKey(s)); }
};

TEST_F(HotKeysFixture, FreshDefaultsGrabOnlyCaptureAndPressesFire) {
    hotKeys.start();
    ASSERT_EQ(grabber.grabs.size(), 1u);
    EXPECT_EQ(grabber.grabs[1], (std::pair<std::uint32_t, std::uint32_t>{8, 2304}));
    grabber.press(8, 2304);
    grabber.press(8, 2048);  // not the grabbed modifiers
    ASSERT_TRUE(testsupport::spinUntil([&] { return !fired.empty(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, std::vector<GlobalShortcut>{GlobalShortcut::capture});
}

TEST_F(HotKeysFixture, EmptyTextRemovesCaptureAndUnchangedSetsAreLeftAlone) {
    hotKeys.start();
    const int grabsBefore = grabber.grabCalls;
    hotKeys.registerChords();
    EXPECT_EQ(grabber.grabCalls, grabsBefore);
    prefs.setValue(key(GlobalShortcut::capture), QString());
    hotKeys.registerChords();
    EXPECT_TRUE(grabber.grabs.empty());
}

TEST_F(HotKeysFixture, RefusedChordIsUnavailableAndRetriedOnTheNextPass) {
    grabber.takenByOthers.push_back({8, 2304});
    hotKeys.start();
    EXPECT_FALSE(hotKeys.isAvailable(GlobalShortcut::capture));
    EXPECT_TRUE(grabber.grabs.empty());
    grabber.takenByOthers.clear();
    hotKeys.registerChords();
    EXPECT_TRUE(hotKeys.isAvailable(GlobalShortcut::capture));
    EXPECT_EQ(grabber.grabs.size(), 1u);
}

TEST_F(HotKeysFixture, RecorderButtonShowsAnOldStoredChordInDesktopWords) {
    ShortcutChordRecorder capture(GlobalShortcut::capture, nullptr, prefs);
    EXPECT_EQ(capture.labelText(), QStringLiteral("Alt+Super+C")) << "the default";
    prefs.setValue(key(GlobalShortcut::capture), QStringLiteral("40,4608,⌃⇧K"));
    EXPECT_EQ(capture.labelText(), QStringLiteral("Ctrl+Shift+K"));
    EXPECT_EQ(prefs.string(key(GlobalShortcut::capture)), QStringLiteral("40,4608,⌃⇧K")) << "reading never rewrites";
}

TEST_F(HotKeysFixture, RecorderPausesStoresAndTakesTheChordFromOthers) {
    hotKeys.start();
    std::vector<bool> captures;
    ShortcutChordRecorder recorder(
        GlobalShortcut::searchNotes, [&](bool on) { captures.push_back(on); }, prefs);
    EXPECT_EQ(recorder.labelText(), QStringLiteral("Add shortcut"));
    recorder.toggle();
    EXPECT_EQ(recorder.labelText(), QStringLiteral("Type a shortcut"));
    EXPECT_TRUE(grabber.grabs.empty());  // paused while recording
    recorder.handleKeyDown(0, EventFlags::shift, QStringLiteral("a"));
    EXPECT_TRUE(recorder.isRecording());
    recorder.handleKeyDown(8, EventFlags::option | EventFlags::command, QStringLiteral("c"));
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(prefs.string(key(GlobalShortcut::searchNotes)), QStringLiteral("8,2304,⌥⌘C"));
    EXPECT_EQ(recorder.labelText(), QStringLiteral("Alt+Super+C"));
    EXPECT_EQ(prefs.string(key(GlobalShortcut::capture)), QString());
    EXPECT_EQ(captures, (std::vector<bool>{true, false}));
    hotKeys.registerChords();
    EXPECT_EQ(grabber.grabs.count(2), 1u);
    EXPECT_EQ(grabber.grabs.count(1), 0u);

    recorder.startRecording();
    recorder.handleKeyDown(51, 0, QString());  // Delete clears
    EXPECT_EQ(prefs.string(key(GlobalShortcut::searchNotes)), QString());
    EXPECT_EQ(recorder.labelText(), QStringLiteral("Add shortcut"));
}

}  // namespace
