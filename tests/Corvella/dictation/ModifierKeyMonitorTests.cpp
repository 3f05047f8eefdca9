#include "Corvella/dictation/ModifierKeyMonitor.h"
#include "TessalineUtils/Preferences.h"
#include "platform/accessibility/Accessibility.h"
#include "platform/keys/KeyTap.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using platform::TapKeyEvent;

namespace {

constexpr std::uint16_t kRightOption = 61, kKeyQ = 12, kKeyX = 7;

TapKeyEvent flags(std::uint16_t code, std::uint64_t held) {
    return {TapKeyEvent::Kind::flagsChanged, code, held, {}};
}
TapKeyEvent key(std::uint16_t code, std::uint64_t held, QString text = {}) {
    return {TapKeyEvent::Kind::keyDown, code, held, std::move(text)};
}

struct MonitorFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + QStringLiteral("/prefs.conf")};
    platform::FakeAccessibility accessibility;
    tessaline::ManualClock clock;
    platform::FakeKeyTap* tap = nullptr;
    int taps = 0;
    bool refuse = false;
    ModifierKeyMonitor monitor{accessibility,
                               [this] {
                                   auto t = std::make_unique<platform::FakeKeyTap>();
                                   t->refuse = refuse;
                                   tap = t.get();
                                   ++taps;
                                   return t;
                               },
                               clock};
    QStringList calls;

    void SetUp() override {
        DictationNeighbours::shared().loadLanguageShortcuts = [] {
            return std::vector<LanguageShortcutEntry>{{QStringLiteral("de"), QStringLiteral("Q"), std::nullopt}};
        };
        monitor.configure(prefs);
        monitor.onActivate = [this](bool rewrite) { calls << QStringLiteral("activate %1").arg(rewrite); };
        monitor.onDeactivate = [this] {
            calls << QStringLiteral("deactivate armed=%1")
                         .arg(monitor.armedBinding() ? monitor.armedBinding()->code : "-");
        };
        monitor.onCancel = [this] { calls << QStringLiteral("cancel"); };
        monitor.onLetterBound = [this](const LetterBinding& b) { calls << "letter " + b.code; };
    }
    void TearDown() override { DictationNeighbours::shared() = DictationNeighbours{}; }
    void settle() { QCoreApplication::processEvents(); }
};

// The tap tells which keys another application holds too; only the dictation key's counts for the page
// that says whether Corvella takes it over.
TEST_F(MonitorFixture, TheDictationKeyIsSharedOnlyWhenTheTapSaysSoOfIt) {
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::none) << "no tap running";
    monitor.start();
    ASSERT_TRUE(tap);
    constexpr std::uint16_t kEscape = 53;
    tap->share(kEscape, false);
    tap->share(kKeyQ, true);
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::none);
    tap->share(kRightOption, false);
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::someModifiers);
    tap->share(kRightOption, true);
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::anyModifiers);
    // A tap made anew asks again.
    monitor.stop();
    monitor.start();
    EXPECT_EQ(monitor.dictationKeySharing(), KeySharing::none);
}

TEST_F(MonitorFixture, KeyEventsBecomeCallbacksInOrder) {
    monitor.start();
    monitor.start();
    ASSERT_EQ(taps, 1);
    EXPECT_TRUE(tap->feed(flags(kRightOption, EventFlags::option)));
    EXPECT_TRUE(tap->feed(key(kKeyQ, EventFlags::option)));
    EXPECT_FALSE(tap->feed(key(kKeyX, EventFlags::option)));
    EXPECT_FALSE(tap->feed(flags(kRightOption, 0)));
    settle();
    EXPECT_EQ(calls, (QStringList{"activate 0", "letter de", "deactivate armed=de"}));
    EXPECT_FALSE(monitor.armedBinding());
}

TEST_F(MonitorFixture, InterceptsLettersOnlyWhileTheKeyIsHeld) {
    monitor.start();
    tap->feed(flags(kRightOption, EventFlags::option));
    EXPECT_NE(std::find(tap->intercepted.begin(), tap->intercepted.end(), kKeyQ), tap->intercepted.end());
    tap->feed(flags(kRightOption, 0));
    EXPECT_EQ(tap->intercepted, std::vector<std::uint16_t>{kRightOption});
}

TEST_F(MonitorFixture, CancelIsNotFollowedByDeactivate) {
    monitor.start();
    tap->feed(flags(kRightOption, EventFlags::option));
    tap->feed(key(53, EventFlags::option));
    EXPECT_TRUE(tap->feed(key(53, EventFlags::option)));
    tap->feed(flags(kRightOption, 0));
    settle();
    EXPECT_EQ(calls, (QStringList{"activate 0", "cancel"}));
}

TEST_F(MonitorFixture, UntrustedOrRefusedStaysIdle) {
    accessibility.trusted = false;
    monitor.start();
    EXPECT_EQ(taps, 0);
    accessibility.trusted = true;
    refuse = true;
    monitor.start();
    EXPECT_FALSE(monitor.isRunning());
    refuse = false;
    monitor.start();
    EXPECT_TRUE(monitor.isRunning());
}

TEST_F(MonitorFixture, StopDropsQueuedEventsAndStartReadsBindingsAfresh) {
    monitor.start();
    tap->feed(flags(kRightOption, EventFlags::option));
    monitor.stop();
    settle();
    EXPECT_TRUE(calls.isEmpty());
    DictationNeighbours::shared().loadLanguageShortcuts = nullptr;
    monitor.start();
    EXPECT_EQ(taps, 2);
    tap->feed(flags(kRightOption, EventFlags::option));
    EXPECT_FALSE(tap->feed(key(kKeyQ, EventFlags::option)));
    DictationNeighbours::shared().loadTranslationMappings = [] {
        return std::vector<TranslationLetter>{{QStringLiteral("Q"), QStringLiteral("fr")}};
    };
    emit LetterBindingNotices::shared().translationMappingsDidChange();
    EXPECT_TRUE(tap->feed(key(kKeyQ, EventFlags::option)));
}

TEST_F(MonitorFixture, TypedKeysStopWhileAPasswordFieldHasFocus) {
    QStringList seen;
    DictationNeighbours::shared().typedKey = [&](std::uint16_t, std::uint64_t, const QString& text) {
        seen << text;
        return TypedKey{TypedKey::Kind::character, text};
    };
    std::vector<TypedKey> typed;
    monitor.start();
    monitor.setOnTypedKey([&](const TypedKey& k) { typed.push_back(k); });
    EXPECT_TRUE(tap->sink->wantsText());
    tap->feed(key(kKeyX, 0, QStringLiteral("x")));
    accessibility.secureInput = true;
    EXPECT_TRUE(tap->sink->wantsText());
    clock.advance(std::chrono::milliseconds(250));
    EXPECT_FALSE(tap->sink->wantsText());
    tap->feed(key(kKeyX, 0, QStringLiteral("p")));
    settle();
    EXPECT_EQ(seen, QStringList{QStringLiteral("x")});
    ASSERT_EQ(typed.size(), 1u);
    monitor.setOnTypedKey(nullptr);
    EXPECT_FALSE(tap->sink->wantsText());
}

TEST_F(MonitorFixture, ResyncAfterAMissedReleaseStopsTheHold) {
    monitor.start();
    tap->feed(flags(kRightOption, EventFlags::option));
    tap->feed({TapKeyEvent::Kind::resync, TapKeyEvent::unknownKey, 0, {}});
    settle();
    EXPECT_EQ(calls, (QStringList{"activate 0", "deactivate armed=-"}));
}

}  // namespace

// The tap's thread may still deliver a key while the monitor stops. The key state is cleared only once
// the tap has stopped, so a restarted monitor does not begin with the dictation key held.
TEST_F(MonitorFixture, AKeyDeliveredWhileStoppingLeavesNoKeyHeld) {
    struct LateTap : platform::FakeKeyTap {
        void stop() override {
            feed(flags(kRightOption, EventFlags::option));
            FakeKeyTap::stop();
        }
    };
    ModifierKeyMonitor stopping{accessibility, [] { return std::unique_ptr<platform::KeyTap>(new LateTap); }, clock};
    stopping.configure(prefs);
    stopping.start();
    ASSERT_TRUE(stopping.isRunning());
    stopping.stop();
    // Held, the key would make the machine take the bound letters too.
    const auto consumable = stopping.machine().withLock([](HotkeyState& s) { return s.keysItMayConsume(); });
    EXPECT_EQ(consumable, std::vector<std::uint16_t>{kRightOption});
}
