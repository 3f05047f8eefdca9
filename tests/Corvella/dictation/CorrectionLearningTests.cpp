#include "Corvella/dictation/CorrectionLearning.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/postprocess/LearnedDictionaryStore.h"
#include "TessalineDictation/postprocessing/CorrectionEvidence.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace std::chrono_literals;
using namespace Qt::StringLiterals;
using tessaline::CorrectionCandidate;
using tessaline::SettingsKey;
using tessaline::SettingsKeys::rawValue;

namespace {

// The field, the focus and the keyboard as the learning sees them, all under the test's hand.
struct LearningFixture : ::testing::Test {
    testsupport::IsolatedHome home;
    tessaline::Preferences prefs{home.path() + u"/prefs.conf"_s};
    tessaline::ManualClock clock;
    std::optional<FocusedFieldSnapshot> field;
    QString focus = u"7|app:/field"_s;
    bool password = false;
    std::uint32_t keys = 100;
    QSet<QString> blocked;
    std::function<void(const TypedKey&)> handler;
    QStringList listenCalls;
    QList<CorrectionCandidate> learned;

    void SetUp() override { prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), true); }

    CorrectionLearning::Environment environment() {
        CorrectionLearning::Environment env;
        env.store = &prefs;
        env.clock = &clock;
        env.readField = [this] { return field; };
        env.focusIdentity = [this]() -> std::optional<QString> { return focus; };
        env.activeWindow = [this]() -> std::optional<QString> { return focus.section(u'|', 0, 0); };
        env.focusIsPasswordField = [this] { return password; };
        env.frontmostPid = []() -> std::optional<qint32> { return 55; };
        env.blocklist = [this] { return blocked; };
        env.isTrusted = [] { return true; };
        env.keystrokeCount = [this] { return keys; };
        env.isRealWord = [](const QString& w) {
            static const QSet<QString> words{u"there"_s, u"their"_s, u"i"_s, u"use"_s, u"daily"_s, u"park"_s};
            return words.contains(w);
        };
        env.customTriggers = [] { return QSet<QString>{}; };
        return env;
    }
    std::unique_ptr<CorrectionLearning> makeLearning() {
        auto l = std::make_unique<CorrectionLearning>(
            [this](std::function<void(const TypedKey&)> h) {
                listenCalls << (h ? u"on"_s : u"off"_s);
                handler = std::move(h);
            },
            environment());
        l->onLearned = [this](const CorrectionCandidate& c) { learned << c; };
        return l;
    }
    // A readable field holding the delivered text, its window open after the first second.
    std::unique_ptr<CorrectionLearning> openWindowOn(const QString& text) {
        field = FocusedFieldSnapshot{55, text};
        auto learning = makeLearning();
        learning->watchAfterInsertion(text, std::nullopt);
        clock.advance(1s);
        return learning;
    }
    void edit(const QString& text, std::uint32_t typed) {
        field->value = text;
        keys += typed;
    }
    void type(const TypedKey& key) {
        ++keys;
        if (handler) handler(key);
    }
    void typeText(const QString& text) {
        for (QChar c : text) type(TypedKey::character(QString(c)));
    }
    QStringList learnedTriggers() {
        QStringList out;
        for (const auto& e : LearnedDictionaryStore(prefs).entries()) out += e.triggers;
        return out;
    }
    tessaline::CorrectionEvidence evidence() {
        return tessaline::CorrectionEvidence::fromJson(LearnedDictionaryStore(prefs).loadEvidence().isEmpty()
                                                           ? QJsonObject{{u"pairs"_s, QJsonArray()}}
                                                           : LearnedDictionaryStore(prefs).loadEvidence());
    }
};

const CorrectionCandidate kube{u"kubernetis"_s, u"kubernetes"_s, u"use"_s, u"daily"_s};

TEST_F(LearningFixture, WindowTakesBaselineThenComparesAfterTwoStableReadings) {
    field = FocusedFieldSnapshot{55, u"I use kubernetis daily"_s};
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, u"org.example.editor"_s);
    EXPECT_TRUE(listenCalls == QStringList{u"off"_s});  // readable field: no key listening
    clock.advance(999ms);
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    clock.advance(1ms);
    ASSERT_TRUE(learning->observer().hasOpenWindow());

    edit(u"I use kubernetes daily"_s, 2);
    clock.advance(1s);  // first reading showing the change
    clock.advance(1s);  // stable once
    EXPECT_TRUE(learned.isEmpty());
    clock.advance(1s);  // stable twice: compared and learned
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    EXPECT_EQ(learnedTriggers(), QStringList{u"kubernetis"_s});
}

TEST_F(LearningFixture, EditsDuringTheFirstSecondBelongToTheBaseline) {
    field = FocusedFieldSnapshot{55, u"I use kubernetis daily"_s};
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
    edit(u"I use kubernetes daily"_s, 2);
    clock.advance(40s);
    EXPECT_TRUE(learned.isEmpty());
}

TEST_F(LearningFixture, BaselineWaitsOneMoreSecondThenGivesUp) {
    CorrectionObserver::Inputs in;
    in.store = &prefs;
    in.clock = &clock;
    int reads = 0;
    std::optional<FocusedFieldSnapshot> readable;
    in.readSnapshot = [&] {
        ++reads;
        return readable;
    };
    CorrectionObserver observer(in);
    observer.watch(u"hello there"_s);
    clock.advance(1s);
    EXPECT_FALSE(observer.hasOpenWindow());
    readable = FocusedFieldSnapshot{1, u"hello there"_s};
    clock.advance(1s);
    EXPECT_TRUE(observer.hasOpenWindow());  // baseline at two seconds

    observer.finishWindow();
    readable.reset();
    reads = 0;
    observer.watch(u"hello there"_s);
    clock.advance(10s);
    EXPECT_EQ(reads, 2);
    EXPECT_FALSE(observer.hasOpenWindow());
    EXPECT_FALSE(observer.isCapturingBaseline());
}

// Keys sent are not keys typed yet: a busy target showed the dictated word after the first reading, and
// the user's fix of it was then compared with a baseline that lacked it.
TEST_F(LearningFixture, TheBaselineWaitsForTheFieldToShowTheDeliveredText) {
    field = FocusedFieldSnapshot{55, u"I use kuber"_s};
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
    clock.advance(1s);
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    field->value = u"I use kubernetis daily"_s;
    clock.advance(1s);
    ASSERT_TRUE(learning->observer().hasOpenWindow());
    edit(u"I use kubernetes daily"_s, 2);
    clock.advance(3s);
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});

    // A field that never shows it (it rewrote the text, say) gets its baseline at the fifth reading; one
    // that stops being readable meanwhile is not watched.
    for (const bool readableToTheEnd : {true, false}) {
        field = FocusedFieldSnapshot{55, u"I use Kubernetis, daily"_s};
        learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
        clock.advance(4s);
        EXPECT_FALSE(learning->observer().hasOpenWindow());
        if (!readableToTheEnd) field.reset();
        clock.advance(1s);
        EXPECT_EQ(learning->observer().hasOpenWindow(), readableToTheEnd);
        EXPECT_FALSE(learning->observer().isCapturingBaseline());
        learning->observer().finishWindow();
    }
}

TEST_F(LearningFixture, AnUneditedWindowEndsAfterThirtySecondsAndCountsSurvivals) {
    tessaline::CorrectionEvidence e;
    e.pairs = {{u"there"_s, u"their"_s, 1, 0, {}}};
    LearnedDictionaryStore(prefs).saveEvidence(toJson(e));
    auto learning = openWindowOn(u"park over there"_s);
    ASSERT_TRUE(learning->observer().hasOpenWindow());
    clock.advance(29'999ms);
    EXPECT_TRUE(learning->observer().hasOpenWindow());
    clock.advance(1ms);
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    EXPECT_EQ(evidence().pairs[0].survivals, 1);
}

TEST_F(LearningFixture, AFieldThatGoesAwayUneditedIsDiscarded) {
    tessaline::CorrectionEvidence e;
    e.pairs = {{u"there"_s, u"their"_s, 1, 0, {}}};
    LearnedDictionaryStore(prefs).saveEvidence(toJson(e));
    auto learning = openWindowOn(u"over there"_s);
    field->pid = 99;  // focus went to another application's field
    clock.advance(1s);
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    EXPECT_EQ(evidence().pairs[0].survivals, 0);
}

TEST_F(LearningFixture, KeystrokeGateRefusesPastesAndSurvivesTheCounterWrapping) {
    auto learning = openWindowOn(u"I use kubernetis daily"_s);
    edit(u"I use kubernetes daily"_s, 0);  // pasted: no key went down
    clock.advance(40s);
    EXPECT_TRUE(learned.isEmpty());

    keys = 0xFFFFFFFEu;
    field->value = u"I use kubernetis daily"_s;
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
    clock.advance(1s);
    edit(u"I use kubernetes daily"_s, 4);  // wraps to 2
    clock.advance(3s);
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});
}

TEST_F(LearningFixture, ActivatingAnotherWindowEndsTheWindowAtOnce) {
    auto learning = openWindowOn(u"I use kubernetis daily"_s);
    edit(u"I use kubernetes daily"_s, 2);
    clock.advance(1s);
    focus = u"8|other:/field"_s;
    clock.advance(CorrectionObserver::appSwitchCheckInterval);
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});
}

TEST_F(LearningFixture, OutputModeAndSwitchDecideWhetherAWindowOpens) {
    field = FocusedFieldSnapshot{55, u"I use kubernetis daily"_s};
    auto learning = makeLearning();
    const std::pair<const char16_t*, bool> modes[] = {{u"copyToClipboard", false}, {u"inputAndCopy", true}};
    for (const auto& [mode, opens] : modes) {
        prefs.setValue(rawValue(SettingsKey::voiceOutputMode), QString::fromUtf16(mode));
        learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
        clock.advance(1s);
        EXPECT_EQ(learning->observer().hasOpenWindow(), opens) << QString::fromUtf16(mode).toStdString();
    }
}

TEST_F(LearningFixture, NextDeliveryEvaluatesTheOpenWindowEvenWithLearningOff) {
    auto learning = openWindowOn(u"I use kubernetis daily"_s);
    edit(u"I use kubernetes daily"_s, 2);
    prefs.setValue(rawValue(SettingsKey::voiceLearnCorrections), false);
    learning->watchAfterInsertion(u"next"_s, std::nullopt);
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});
    clock.advance(5s);
    EXPECT_FALSE(learning->observer().hasOpenWindow());
    EXPECT_FALSE(learning->observer().isCapturingBaseline());
}

TEST_F(LearningFixture, TwoCorrectionsAreRecordedAndReportedOnce) {
    auto learning = openWindowOn(u"kubernetis is not dockr here"_s);
    edit(u"kubernetes is not docker here"_s, 10);
    learning->observer().finishWindow();
    ASSERT_EQ(learned.size(), 1);
    EXPECT_EQ(learned[0].original, u"kubernetis"_s);
    EXPECT_EQ(learnedTriggers(), (QStringList{u"kubernetis"_s, u"dockr"_s}));
}

// --- typed keys ---

TEST_F(LearningFixture, UnreadableFieldIsFollowedByReplayUntilReturn) {
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
    ASSERT_TRUE(learning->isListening());
    clock.advance(1s);  // the baseline is the replayed text
    ASSERT_TRUE(learning->observer().hasOpenWindow());
    for (int k = 0; k < 16; ++k) type(TypedKey::backspace());
    typeText(u"kubernetes daily"_s);
    EXPECT_TRUE(learned.isEmpty());
    type(TypedKey::submit());
    EXPECT_EQ(learned, QList<CorrectionCandidate>{kube});
    EXPECT_FALSE(learning->isListening());
    EXPECT_EQ(listenCalls.last(), u"off"_s);
}

TEST_F(LearningFixture, ListeningEndsAtAnUnmodellableKeyOrAfterThirtyOneSeconds) {
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"hello"_s, std::nullopt);
    type(TypedKey::unmodellable());
    EXPECT_FALSE(learning->isListening());

    learning->watchAfterInsertion(u"hello"_s, std::nullopt);
    for (int s = 0; s < 30; ++s) {
        clock.advance(1s);
        type(TypedKey::character(u"x"_s));
    }
    EXPECT_TRUE(learning->isListening());
    clock.advance(1s);
    EXPECT_FALSE(learning->isListening());
    EXPECT_EQ(listenCalls.last(), u"off"_s);
}

TEST_F(LearningFixture, ListeningStopsWhenTheFocusMovesAndTakesNoKeyAfter) {
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"I use kubernetis daily"_s, std::nullopt);
    clock.advance(1s);
    focus = u"7|app:/other-field"_s;  // another field of the same window
    type(TypedKey::character(u"x"_s));
    EXPECT_FALSE(learning->isListening());
    EXPECT_EQ(listenCalls.last(), u"off"_s);

    focus = u"7|app:/field"_s;
    learning->watchAfterInsertion(u"hello"_s, std::nullopt);
    ASSERT_TRUE(learning->isListening());
    password = true;  // focus moved to a password field without a key being typed
    clock.advance(CorrectionLearning::focusCheckInterval);
    EXPECT_FALSE(learning->isListening());
}

TEST_F(LearningFixture, PasswordFieldsBlockedAppsAndTheDefaultStartNothing) {
    auto learning = makeLearning();
    password = true;
    learning->watchAfterInsertion(u"secret words"_s, std::nullopt);
    EXPECT_FALSE(learning->isListening());
    clock.advance(2s);
    EXPECT_FALSE(learning->observer().hasOpenWindow());

    password = false;
    blocked = {u"com.vault"_s};
    learning->watchAfterInsertion(u"secret words"_s, u"com.vault"_s);
    EXPECT_FALSE(learning->isListening());

    learning->watchAfterInsertion(u"fine words"_s, std::nullopt);  // no bundle: not compared
    EXPECT_TRUE(learning->isListening());

    prefs.remove(rawValue(SettingsKey::voiceLearnCorrections));  // off unless switched on
    learning->watchAfterInsertion(u"fine words"_s, std::nullopt);
    EXPECT_FALSE(learning->isListening());
    EXPECT_FALSE(learning->observer().isCapturingBaseline());
    EXPECT_EQ(listenCalls.last(), u"off"_s);
}

TEST_F(LearningFixture, AccessibilityReadingAFieldLaterEndsReplay) {
    auto learning = makeLearning();
    learning->watchAfterInsertion(u"hello"_s, std::nullopt);
    ASSERT_TRUE(learning->isListening());
    field = FocusedFieldSnapshot{55, u"hello"_s};
    clock.advance(1s);  // the baseline read goes through Accessibility now
    EXPECT_FALSE(learning->isListening());
    EXPECT_TRUE(learning->observer().hasOpenWindow());
}

TEST(TypedKeyDecoding, Table) {
    constexpr std::uint64_t shift = EventFlags::shift, command = EventFlags::command, control = EventFlags::control,
                            function = EventFlags::function, option = EventFlags::option;
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        QString text;
        TypedKey expected;
    };
    const Case cases[] = {
        {0, shift, u"A"_s, TypedKey::character(u"A"_s)},
        {0, option, u"å"_s, TypedKey::character(u"å"_s)},
        {0, command, u"a"_s, TypedKey::unmodellable()},
        {0, control, u"a"_s, TypedKey::unmodellable()},
        {123, function, {}, TypedKey::unmodellable()},  // arrows
        {123, 0, {}, TypedKey::unmodellable()},         // no text
        {36, command, u"\r"_s, TypedKey::unmodellable()},
        {36, 0, u"\r"_s, TypedKey::submit()},
        {76, 0, u"\r"_s, TypedKey::submit()},
        {51, 0, u"\b"_s, TypedKey::backspace()},
        {48, 0, u"\t"_s, TypedKey::unmodellable()},
        {53, 0, u"\x1b"_s, TypedKey::unmodellable()},
        {117, 0, u"\x7f"_s, TypedKey::unmodellable()},  // forward delete
        {0xFFFF, 0, u"\U0001F600"_s, TypedKey::character(u"\U0001F600"_s)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TypedCorrectionWatcher::typedKey(c.code, c.flags, c.text), c.expected) << c.code;
}

}  // namespace
