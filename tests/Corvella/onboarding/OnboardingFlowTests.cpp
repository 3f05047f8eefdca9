#include "OnboardingFixture.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace corvella;
using namespace onboardingtest;
using Step = OnboardingFlow::Step;
using tessaline::PermissionCardState;

namespace {

QList<Step> walk(OnboardingFlow& flow, int& finishes) {
    QList<Step> visited{flow.step()};
    for (int guard = 0; guard < 20 && finishes == 0; ++guard) {
        flow.advance();
        if (finishes == 0) visited << flow.step();
    }
    return visited;
}

}  // namespace

TEST(OnboardingFlowTests, WalksTheStepsTheChoicesCallFor) {
    struct Case {
        const char* name;
        QStringList languages;
        SetupIntent intent;
        QList<Step> steps;
        int dots;
    };
    const QList<Case> cases{
        {"one language, typing",
         {"en"},
         SetupIntent::type,
         {Step::promise, Step::intent, Step::key, Step::language, Step::microphone, Step::accessibility, Step::tryIt,
          Step::features, Step::done},
         8},
        {"two languages, keeping",
         {"en", "ja"},
         SetupIntent::keep,
         {Step::promise, Step::intent, Step::key, Step::language, Step::translation, Step::microphone,
          Step::accessibility, Step::tryIt, Step::notes, Step::capture, Step::features, Step::done},
         11},
        {"one language, tasks",
         {"de"},
         SetupIntent::day,
         {Step::promise, Step::intent, Step::key, Step::language, Step::microphone, Step::accessibility, Step::tryIt,
          Step::features, Step::done},
         8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        o.storeLanguages(c.languages);
        SetupIntents::save(c.intent, o.prefs);
        OnboardingFlow& flow = o.make();
        EXPECT_EQ(flow.progressSteps().size(), c.dots);
        EXPECT_FALSE(flow.progressSteps().contains(Step::promise));
        EXPECT_EQ(walk(flow, o.finishes), c.steps);
        EXPECT_EQ(flow.revision(), c.steps.size() - 1) << "every move raises the revision by one";
        EXPECT_EQ(o.finishes, 1);
        EXPECT_TRUE(o.state.hasCompletedOnboarding());
        EXPECT_EQ(o.prefs.storedObject("has_completed_onboarding"), QVariant(true));
        flow.advance();
        EXPECT_EQ(o.finishes, 1) << "a second press on the last slide finishes nothing more";
    }
}

TEST(OnboardingFlowTests, LaterChoicesChangeOnlyTheStepsAhead) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    flow.moveTo(Step::language);
    EXPECT_EQ(flow.nextStep(), Step::microphone);
    flow.setLanguageCodes({"en", "ja"});
    EXPECT_EQ(flow.nextStep(), Step::translation);
    flow.moveTo(Step::tryIt);
    flow.chooseIntent(SetupIntent::keep);  // from the try-it step the next is decided anew
    EXPECT_EQ(flow.step(), Step::notes);
    EXPECT_FALSE(o.prefs.storedObject("has_completed_onboarding").has_value()) << "nothing is finished by moving";
}

TEST(OnboardingFlowTests, MovingToTheShownStepStillRaisesTheRevision) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    int steps = 0, revisions = 0;
    QObject::connect(&flow, &OnboardingFlow::stepChanged, [&] { ++steps; });
    QObject::connect(&flow, &OnboardingFlow::revisionChanged, [&] { ++revisions; });
    flow.moveTo(Step::promise);
    EXPECT_EQ(flow.revision(), 1);
    EXPECT_EQ(revisions, 1);
    EXPECT_EQ(steps, 0);
}

TEST(OnboardingFlowTests, TheTryItRedirectLivesOnlyOnItsStep) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    flow.moveTo(Step::tryIt);
    ASSERT_TRUE(o.dictation.sink);
    EXPECT_EQ(o.dictation.applied, 1) << "the key and mode chosen so far are put in force";
    flow.moveTo(Step::tryIt);
    EXPECT_EQ(o.dictation.applied, 2);
    flow.moveTo(Step::features);
    EXPECT_FALSE(o.dictation.sink);

    struct Exit {
        const char* name;
        std::function<void(OnboardingFlow&)> leave;
    };
    const QList<Exit> exits{
        {"skip to the next slide", [](OnboardingFlow& f) { f.moveTo(Step::features); }},
        {"continue", [](OnboardingFlow& f) { f.advance(); }},
        {"skip accessibility afterwards", [](OnboardingFlow& f) { f.skipAccessibility(); }},
        {"finish", [](OnboardingFlow& f) { f.finish(); }},
        {"tear down", [](OnboardingFlow& f) { f.tearDown(); }},
        {"flow dropped with its window", nullptr},
    };
    for (const auto& exit : exits) {
        SCOPED_TRACE(exit.name);
        Onboarding each;
        OnboardingFlow& f = each.make();
        f.moveTo(Step::tryIt);
        ASSERT_TRUE(each.dictation.sink);
        if (exit.leave)
            exit.leave(f);
        else
            each.flow.reset();
        EXPECT_FALSE(each.dictation.sink) << "dictation is typed again";
    }
}

TEST(OnboardingFlowTests, TheFirstRealTranscriptPlaysTheReadySoundOnce) {
    Onboarding o;
    OnboardingFlow& flow = o.make();
    flow.moveTo(Step::tryIt);
    EXPECT_EQ(flow.tryItNotice(), QString());
    o.dictation.sink(QString());
    EXPECT_FALSE(flow.hasDictatedOnce());
    EXPECT_TRUE(o.sounds.isEmpty());
    EXPECT_EQ(flow.tryItNotice(), QStringLiteral("That didn\u2019t come through.")) << "a silent dictation says so";
    o.dictation.sink(QStringLiteral("Hello there"));
    EXPECT_TRUE(flow.hasDictatedOnce());
    EXPECT_EQ(flow.tryItTranscript(), QStringLiteral("Hello there"));
    EXPECT_EQ(flow.tryItNotice(), QString());
    o.dictation.sink(QStringLiteral("Second"));
    o.dictation.sink(QString());
    EXPECT_EQ(flow.tryItTranscript(), QString()) << "an empty text shows the waiting row again";
    EXPECT_EQ(flow.tryItNotice(), QStringLiteral("That didn\u2019t come through."));
    EXPECT_TRUE(flow.hasDictatedOnce());
    ASSERT_EQ(o.sounds.size(), 1);
    EXPECT_EQ(o.sounds.first().first, QStringLiteral("corvella-ready"));
    EXPECT_FLOAT_EQ(o.sounds.first().second, 0.3f);

    auto sink = o.dictation.sink;
    o.flow.reset();
    sink(QStringLiteral("after the window closed"));  // reaches no flow
}

TEST(OnboardingFlowTests, IntentChoicesAndTheirConsequences) {
    struct Case {
        const char* name;
        bool rewritingBefore;
        SetupIntent intent;
        bool rewritingAfter;
        std::optional<QString> storedRewriteKey;
    };
    const QList<Case> cases{
        {"tasks switch rewriting on with a free key", false, SetupIntent::day, true, QStringLiteral("optionLeft")},
        {"tasks leave rewriting that is on alone", true, SetupIntent::day, true, QStringLiteral("command")},
        {"typing never touches rewriting", false, SetupIntent::type, false, std::nullopt},
        {"keeping never switches rewriting off", true, SetupIntent::keep, true, QStringLiteral("command")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Onboarding o;
        o.prefs.setValue("enhancement_enabled", c.rewritingBefore);
        if (c.rewritingBefore) o.prefs.setValue("rewrite_key", "command");
        OnboardingFlow& flow = o.make();
        flow.moveTo(Step::intent);
        flow.chooseIntent(c.intent);
        EXPECT_EQ(flow.step(), Step::key);
        EXPECT_EQ(o.prefs.string("setup_intent"), SetupIntents::rawValue(c.intent));
        EXPECT_EQ(flow.isRewriting(), c.rewritingAfter);
        EXPECT_EQ(o.prefs.string("rewrite_key"), c.storedRewriteKey);
    }
}

TEST(OnboardingFlowTests, AStoredIntentIsReadBack) {
    const QList<QPair<std::optional<QString>, SetupIntent>> cases{
        {QStringLiteral("keep"), SetupIntent::keep},
        {QStringLiteral("day"), SetupIntent::day},
        {std::nullopt, SetupIntent::type},
        {QStringLiteral("Keep"), SetupIntent::type},
    };
    for (const auto& [stored, expected] : cases) {
        Onboarding o;
        if (stored) o.prefs.setValue("setup_intent", *stored);
        EXPECT_EQ(o.make().intent(), expected) << stored.value_or("(none)").toStdString();
        EXPECT_TRUE(o.prefs.storedKeys().size() == (stored ? 1 : 0)) << "creating the flow writes nothing";
    }
}

TEST(OnboardingFlowTests, SkippingAccessibilityPassesOverTheTryItStep) {
    for (const auto& [intent, expected] :
         QList<QPair<SetupIntent, Step>>{{SetupIntent::keep, Step::notes}, {SetupIntent::day, Step::features}}) {
        Onboarding o;
        SetupIntents::save(intent, o.prefs);
        OnboardingFlow& flow = o.make();
        flow.moveTo(Step::accessibility);
        flow.skipAccessibility();
        EXPECT_EQ(flow.step(), expected);
        EXPECT_TRUE(flow.didSkipAccessibility());
        EXPECT_FALSE(o.dictation.sink);
    }
}

TEST(OnboardingFlowTests, PermissionsStartFromWhatTheSystemSays) {
    Onboarding o;
    o.microphoneAuthorized = true;
    OnboardingFlow& flow = o.make();
    EXPECT_EQ(flow.microphone(), PermissionCardState::granted);
    EXPECT_EQ(flow.accessibility(), PermissionCardState::notRequested);
}

TEST(OnboardingFlowTests, TearingDownTwiceIsHarmless) {
    Onboarding o;
    o.storeLanguages({"en"});
    OnboardingFlow& flow = o.make();
    flow.prepareSpeechModels();
    EXPECT_TRUE(flow.model().isPolling());
    flow.tearDown();
    flow.tearDown();
    Onboarding::settle();
    EXPECT_FALSE(flow.model().isPolling());
    EXPECT_EQ(o.fades, (QList<double>{0.3, 0.3}));
    EXPECT_EQ(o.finishes, 0);
    EXPECT_FALSE(o.prefs.storedObject("has_completed_onboarding").has_value());
}
