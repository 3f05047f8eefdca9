#include "Corvella/dictation/HotkeyState.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

constexpr std::uint16_t kRightOption = 61, kLeftOption = 58, kRightCommand = 54, kLeftControl = 59, kShiftLeft = 56;
constexpr std::uint16_t kKeyQ = 12, kKeyW = 13, kKeyX = 7;

// One step of a scenario: a raw key event (with the flags held after it) or a pause.
struct Step {
    enum Kind { flags, key, wait } kind;
    std::uint16_t code = 0;
    std::uint64_t heldFlags = 0;
    std::chrono::milliseconds pause{0};
    bool expectConsumed = false;
};
Step down(std::uint16_t code, bool consumed) {
    return {Step::flags, code, EventFlags::option, {}, consumed};
}
Step up(std::uint16_t code, bool consumed, std::uint64_t stillHeld = 0) {
    return {Step::flags, code, stillHeld, {}, consumed};
}
Step type(std::uint16_t code, std::uint64_t held, bool consumed) {
    return {Step::key, code, held, {}, consumed};
}
Step after(int ms) {
    return {Step::wait, 0, 0, std::chrono::milliseconds(ms), false};
}

using K = HotkeyEvent::Kind;

struct Scenario {
    const char* name;
    VoiceActivationMode mode;
    std::vector<Step> steps;
    std::vector<K> events;
};

void PrintTo(const Scenario& s, std::ostream* os) {
    *os << s.name;
}

class Harness {
public:
    explicit Harness(VoiceActivationMode mode) : machine(clock) {
        machine.withLock([&](HotkeyState& s) {
            s.modifierKey = VoiceModifierKey::option;
            s.activationMode = mode;
            s.bindings.insert(QStringLiteral("Q"), LetterBinding::language(QStringLiteral("de")));
            s.bindings.insert(QStringLiteral("W"), LetterBinding::translation(QStringLiteral("fr")));
        });
    }
    bool run(const Step& step) {
        if (step.kind == Step::wait) {
            clock.advance(step.pause);
            return false;
        }
        return machine.withLock([&](HotkeyState& s) {
            if (step.kind == Step::key) return s.keyDown(step.code, step.heldFlags, std::nullopt);
            const bool isDown = step.heldFlags & VoiceModifierKeys::flagMask(s.keyForFlags(step.code));
            return s.flagsChanged(step.code, isDown);
        });
    }
    std::vector<HotkeyEvent> take() {
        return machine.withLock([](HotkeyState& s) { return s.takeEvents(); });
    }
    tessaline::ManualClock clock;
    HotkeyMachine machine;
};

const auto hold = VoiceActivationMode::holdToRecord;
const auto toggle = VoiceActivationMode::toggleRecording;
const auto doubleTap = VoiceActivationMode::doubleTapToStart;
constexpr auto opt = EventFlags::option;

const std::vector<Scenario> scenarios{
    {"HoldPressAndRelease", hold, {down(kRightOption, true), up(kRightOption, false)}, {K::activate, K::deactivate}},
    {"HoldRepeatedPressIsSwallowedOnce",
     hold,
     {down(kRightOption, true), down(kRightOption, true), up(kRightOption, false)},
     {K::activate, K::deactivate}},
    {"HoldMissedReleaseSeenOnNextKey",
     hold,
     {down(kRightOption, true), type(kKeyX, 0, false)},
     {K::activate, K::deactivate}},
    {"HoldMissedReleaseSeenOnOtherModifier",
     hold,
     {down(kRightOption, true), up(kShiftLeft, false)},
     {K::activate, K::deactivate}},
    {"HoldSharedFlagKeepsRunningUntilCleared",
     hold,
     {down(kRightOption, true), up(kRightOption, true, opt), type(kKeyX, 0, false)},
     {K::activate, K::deactivate}},
    {"ToggleStartsAndStops",
     toggle,
     {down(kRightOption, true), up(kRightOption, true), down(kRightOption, true), up(kRightOption, false)},
     {K::activate, K::deactivate}},
    {"ToggleMissedReleaseOnlyClearsKeyDown",
     toggle,
     {down(kRightOption, true), type(kKeyX, 0, false), down(kRightOption, true)},
     {K::activate, K::deactivate}},
    {"DoubleTapWithinWindowStarts",
     doubleTap,
     {down(kRightOption, true), up(kRightOption, false), after(390), down(kRightOption, true), up(kRightOption, true),
      down(kRightOption, true), up(kRightOption, false)},
     {K::activate, K::deactivate}},
    {"DoubleTapTooSlowBecomesNewFirstPress",
     doubleTap,
     {down(kRightOption, true), up(kRightOption, false), after(410), down(kRightOption, true), up(kRightOption, false),
      after(100), down(kRightOption, true)},
     {K::activate}},
    {"SingleEscapeReachesAppDoubleEscapeCancels",
     hold,
     {down(kRightOption, true), type(53, opt, false), after(100), type(53, opt, true), up(kRightOption, false)},
     {K::activate, K::cancel}},
    {"SlowSecondEscapeDoesNotCancel",
     hold,
     {down(kRightOption, true), type(53, opt, false), after(450), type(53, opt, false), up(kRightOption, false)},
     {K::activate, K::deactivate}},
    {"EscapeWhileIdleIsNeverConsumed", hold, {type(53, 0, false), type(53, 0, false)}, {}},
    {"BoundLettersArmAndUnboundPassThrough",
     hold,
     {down(kRightOption, true), type(kKeyQ, opt, true), type(kKeyX, opt, false), type(kKeyW, opt, true),
      up(kRightOption, false)},
     {K::activate, K::letterBound, K::letterBound, K::deactivate}},
    {"LettersAreNotArmedWhileIdle", hold, {type(kKeyQ, opt, false)}, {}},
    {"OtherDictationSideIsIgnored", hold, {down(kLeftOption, false), up(kLeftOption, false)}, {}},
};

class HotkeyStateTable : public ::testing::TestWithParam<Scenario> {};

TEST_P(HotkeyStateTable, ProducesEventsAndConsumption) {
    const auto& sc = GetParam();
    Harness h(sc.mode);
    for (std::size_t i = 0; i < sc.steps.size(); ++i)
        EXPECT_EQ(h.run(sc.steps[i]), sc.steps[i].expectConsumed) << "step " << i;
    std::vector<K> kinds;
    for (const auto& e : h.take()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, sc.events);
}

INSTANTIATE_TEST_SUITE_P(Modes, HotkeyStateTable, ::testing::ValuesIn(scenarios),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HotkeyState, ArmedBindingTravelsWithDeactivateAndIsCleared) {
    Harness h(hold);
    h.run(down(kRightOption, true));
    h.run(type(kKeyQ, opt, true));
    h.run(type(kKeyW, opt, true));
    h.run(up(kRightOption, false));
    const auto events = h.take();
    ASSERT_EQ(events.size(), 4u);
    EXPECT_EQ(events[3], HotkeyEvent::deactivate(LetterBinding::translation(QStringLiteral("fr"))));
    h.machine.withLock([](HotkeyState& s) {
        EXPECT_FALSE(s.armedBinding);
        EXPECT_FALSE(s.activeKey);
    });
}

TEST(HotkeyState, ActivatePayloadNamesRewriteAndLanguageKeys) {
    Harness h(hold);
    h.machine.withLock([](HotkeyState& s) {
        s.rewriteModifierKey = VoiceModifierKey::command;
        s.languageKeys[VoiceModifierKey::control] = QStringLiteral("ja");
    });
    h.run(down(kRightOption, true));
    h.run(up(kRightOption, false));
    h.run({Step::flags, kRightCommand, EventFlags::command, {}, true});
    h.run({Step::flags, kRightCommand, 0, {}, false});
    h.run({Step::flags, kLeftControl, EventFlags::control, {}, true});
    h.run({Step::flags, kLeftControl, 0, {}, false});
    const auto events = h.take();
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0], HotkeyEvent::activate(false, std::nullopt));
    EXPECT_EQ(events[2], HotkeyEvent::activate(true, std::nullopt));
    EXPECT_EQ(events[4], HotkeyEvent::activate(false, QStringLiteral("ja")));
}

TEST(HotkeyState, TypedKeysOnlyWhenSuppliedAndNotConsumed) {
    Harness h(hold);
    const TypedKey typed{TypedKey::Kind::character, QStringLiteral("x")};
    h.machine.withLock([&](HotkeyState& s) {
        EXPECT_FALSE(s.keyDown(kKeyX, 0, std::nullopt));
        EXPECT_FALSE(s.keyDown(kKeyX, 0, typed));
    });
    const auto events = h.take();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], HotkeyEvent::typedKey(typed));
}

TEST(HotkeyState, ReconcileStopsAHoldWhoseReleaseWasMissed) {
    Harness h(hold);
    h.run(down(kRightOption, true));
    h.machine.withLock([](HotkeyState& s) {
        s.reconcile(EventFlags::option);
        EXPECT_TRUE(s.isActive);
        s.reconcile(0);
        EXPECT_FALSE(s.isActive);
    });
    EXPECT_EQ(h.take().back().kind, K::deactivate);
}

TEST(HotkeyState, MayConsumeLettersOnlyWhileActiveAndHeld) {
    Harness h(hold);
    auto consumable = [&] { return h.machine.withLock([](HotkeyState& s) { return s.keysItMayConsume(); }); };
    EXPECT_EQ(consumable(), std::vector<std::uint16_t>{kRightOption});
    h.run(down(kRightOption, true));
    const auto active = consumable();
    EXPECT_NE(std::find(active.begin(), active.end(), kEscapeKeyCode), active.end());
    EXPECT_NE(std::find(active.begin(), active.end(), kKeyQ), active.end());
    EXPECT_EQ(std::find(active.begin(), active.end(), kKeyX), active.end());
}

}  // namespace
