#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/MenuBarController.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/session/FakeSessionMonitor.h"
#include "platform/statusitem/FakeStatusItem.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

using namespace corvella;
using namespace std::chrono_literals;

namespace {

// Every hook records its step; the controllers it makes record what is asked of them.
struct Recorder : LaunchServices {
    QStringList steps;
    bool stagedUpdate = false;
    bool trusted = true;
    std::function<void()> trustChanged;
    std::function<void()> finishOnboarding;

    struct Dictation : DictationControlling {
        QStringList* steps;
        explicit Dictation(QStringList* s) : steps(s) {}
        void applyDictationSettings() override { *steps << "dictation.apply"; }
        void handleSleep() override { *steps << "dictation.sleep"; }
        void handleAccessibilityRevoked() override { *steps << "dictation.revoked"; }
        void undoLearnedCorrection() override {}
        bool hasMonitor() const override { return true; }
        void setMonitorRunning(bool) override {}
        bool isRecorderRecording() const override { return false; }
        void stopEngineSession() override {}
    };
    struct Library : LibraryWindowController {
        QStringList* steps;
        explicit Library(QStringList* s) : steps(s) {}
        void show(std::optional<LibraryRoute>, std::optional<QUuid>) override { *steps << "library.show"; }
    };
    struct Prompt : CallPromptController {
        void withdrawOffer() override {}
    };
    struct StagedUpdater : Updater {
        Recorder* owner;
        explicit StagedUpdater(Recorder* o) : owner(o) {}
        bool applyStagedUpdateIfNeeded() override { return owner->stagedUpdate; }
        void cleanUpAfterPreviousUpdates() override { owner->steps << "updates.cleanUp"; }
        void check(std::function<void(UpdateCheck)>) override {}
        void download(const ReleaseInfo&) override {}
        void showUpdatePanel() override {}
        QString serviceHost() const override { return "updates.example"; }
    } updates{this};

    Updater* updater() override { return &updates; }
    void startMainThreadWatchdog() override { steps << "watchdog"; }
    void openNotesLibrary() override { steps << "notes"; }
    // Made with the menu bar, whose tray icon is then shown.
    std::unique_ptr<SettingsWindowController> makeSettingsWindow(AppState& state) override {
        steps << "menu";
        return LaunchServices::makeSettingsWindow(state);
    }
    void createMeetingServices(AppState&) override { steps << "meetings"; }
    std::unique_ptr<LibraryWindowController> makeLibraryWindow(AppState&) override {
        return std::make_unique<Library>(&steps);
    }
    std::unique_ptr<DictationControlling> makeDictationController(AppState&) override {
        steps << "dictation.create";
        return std::make_unique<Dictation>(&steps);
    }
    void restoreDuckedOutput() override { steps << "duck.restore"; }
    void adoptLeftoverDictations() override { steps << "spools.adopt"; }
    void warmPostProcessing() override { steps << "postprocess.warm"; }
    std::unique_ptr<CallPromptController> makeCallPromptController() override {
        steps << "callPrompt.create";
        return std::make_unique<Prompt>();
    }
    void presentOnboarding(AppState&, DictationControlling*, bool, std::function<void()> finish) override {
        steps << "onboarding";
        finishOnboarding = std::move(finish);
    }
    bool isAccessibilityTrusted() override { return trusted; }
    void observeAccessibilityChanges(std::function<void()> onChange) override { trustChanged = std::move(onChange); }
};

class LaunchOrderTest : public ::testing::Test {
protected:
    LaunchOrderTest() : prefs(dir.path() + "/prefs.conf") {}

    std::unique_ptr<AppDelegate> makeDelegate(QProcessEnvironment environment = {}) {
        AppDelegate::Environment env{
            .prefs = prefs,
            .clock = clock,
            .session = &session,
            .services = services,
            .makeStatusItem = [] { return std::make_unique<platform::FakeStatusItem>(); },
            .processEnvironment = environment,
            .bundle = tessaline::BundleInfo(QVariantMap{{"CFBundleVersion", "42"}}),
        };
        return std::make_unique<AppDelegate>(env);
    }
    void completeOnboarding() { prefs.setValue("has_completed_onboarding", true); }

    QTemporaryDir dir;
    tessaline::Preferences prefs;
    tessaline::ManualClock clock;
    platform::FakeSessionMonitor session;
    Recorder services;
};

TEST_F(LaunchOrderTest, TestHostSetsNothingUp) {
    QProcessEnvironment env;
    env.insert("XCTestBundlePath", "/x");
    auto delegate = makeDelegate(env);
    delegate->applicationDidFinishLaunching({});
    EXPECT_TRUE(services.steps.isEmpty());
    EXPECT_EQ(delegate->menuBar(), nullptr);
    EXPECT_FALSE(prefs.storedObject("last_launched_build").has_value());
}

TEST_F(LaunchOrderTest, StagedUpdateStopsBeforeAnythingElse) {
    services.stagedUpdate = true;
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching({});
    EXPECT_TRUE(services.steps.isEmpty());
    EXPECT_EQ(delegate->menuBar(), nullptr);
}

TEST_F(LaunchOrderTest, PlainLaunchOpensTheLibraryOnlyForTheSameBuildStartedByTheUser) {
    struct Case {
        const char* name;
        std::optional<QString> storedBuild;
        LaunchContext launch;
        bool opensLibrary;
    };
    const Case cases[] = {
        {"first launch ever", std::nullopt, {}, false},
        {"new build", QString("41"), {}, false},
        {"same build, plain", QString("42"), {}, true},
        {"same build, at login", QString("42"), {{}, true}, false},
        {"same build, opening a file", QString("42"), {{QUrl::fromLocalFile("/tmp/a.wav")}, false}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        tessaline::SettingsKeys::writeString(c.storedBuild, tessaline::SettingsKey::lastLaunchedBuild, prefs);
        EXPECT_EQ(
            AppDelegate::isPlainLaunch(c.launch, tessaline::BundleInfo(QVariantMap{{"CFBundleVersion", "42"}}), prefs),
            c.opensLibrary);
        EXPECT_EQ(prefs.string("last_launched_build"), QStringLiteral("42"));
    }
    EXPECT_TRUE(AppDelegate::isPlainLaunch({}, tessaline::BundleInfo(QVariantMap{}),
                                           *std::make_unique<tessaline::Preferences>(dir.path() + "/empty.conf")))
        << "no build on either side is the same build";
}

TEST_F(LaunchOrderTest, LaunchRunsItsStepsInOrderAndEndsWithTheLibrary) {
    completeOnboarding();
    tessaline::SettingsKeys::writeString(QString("42"), tessaline::SettingsKey::lastLaunchedBuild, prefs);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching({});
    // The tray icon before the library: it waits for nothing the library does.
    EXPECT_EQ(services.steps, (QStringList{"updates.cleanUp", "watchdog", "menu", "notes", "meetings",
                                           "dictation.create", "duck.restore", "spools.adopt", "postprocess.warm",
                                           "dictation.apply", "callPrompt.create", "library.show"}));
    ASSERT_NE(delegate->menuBar(), nullptr);
    EXPECT_TRUE(static_cast<platform::FakeStatusItem*>(delegate->menuBar()->statusItem())->shown);

    services.steps.clear();
    EXPECT_FALSE(delegate->applicationShouldHandleReopen(false));
    EXPECT_TRUE(delegate->applicationShouldHandleReopen(true));
    EXPECT_EQ(services.steps, QStringList{"library.show"});
}

// The tasks library keeps an unreadable clients or focus file aside when it saves; the menu tells the user.
TEST_F(LaunchOrderTest, AFileTheTasksLibraryKeptAsideIsToldThroughTheMenu) {
    completeOnboarding();
    tessaline::Preferences::setStandardForTesting(&prefs);
    const std::unique_ptr<TasksLibrary> tasks(&TasksLibrary::shared());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching({});
    ASSERT_NE(delegate->menuBar(), nullptr);
    QStringList alerts;
    delegate->menuBar()->showAlert = [&](const QString& m, const QString& i) { alerts << m + " | " + i; };
    emit tasks->keptUnreadableFile("“clients.json” could not be read; it was kept as “clients (unreadable x).json”.");
    EXPECT_EQ(alerts, QStringList{"Corvella could not read one of its files. | “clients.json” could not be read; it "
                                  "was kept as “clients (unreadable x).json”."});
    delegate.reset();
    tessaline::Preferences::setStandardForTesting(nullptr);
}

TEST_F(LaunchOrderTest, LoginLaunchRearmsWithoutTheLibraryAndOnboardingWaitsForTheUser) {
    completeOnboarding();
    tessaline::SettingsKeys::writeString(QString("42"), tessaline::SettingsKey::lastLaunchedBuild, prefs);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching(LaunchContext::fromArguments({"--autostart"}, "/"));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(services.steps.count("dictation.apply"), 1)
        << "armed once: a second arming replaces the key tap, and a key pressed in between is lost";
    EXPECT_FALSE(services.steps.contains("library.show"));

    prefs.setValue("has_completed_onboarding", false);
    services.steps.clear();
    auto second = makeDelegate();
    second->applicationDidFinishLaunching({});
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(services.steps.contains("onboarding"));
    EXPECT_FALSE(services.steps.contains("dictation.apply")) << "the dictation key stays quiet during onboarding";
    EXPECT_TRUE(second->applicationShouldHandleReopen(false)) << "before onboarding the reopen is the system's";
    services.finishOnboarding();
    EXPECT_TRUE(services.steps.contains("dictation.apply"));
}

TEST_F(LaunchOrderTest, WakeAndTrustChangesRearmOnlyAfterOnboarding) {
    completeOnboarding();
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching({});
    services.steps.clear();

    session.sleep();
    EXPECT_TRUE(tessaline::AnimationClock::shared().isDisplayAsleep()) << "the frame clock pauses while asleep";
    session.wake();
    EXPECT_FALSE(tessaline::AnimationClock::shared().isDisplayAsleep());
    session.unlock();
    EXPECT_EQ(services.steps, (QStringList{"dictation.sleep", "dictation.apply", "spools.adopt", "dictation.apply"}))
        << "the wake adopts what the sleep cut off; the call prompt is created once";
    // Nor is a locked screen seen: the clock waits for the unlock, not for the wake.
    session.locked = true;
    emit session.screenDidLock();
    EXPECT_TRUE(tessaline::AnimationClock::shared().isDisplayAsleep());
    session.sleep();
    session.wake();
    EXPECT_TRUE(tessaline::AnimationClock::shared().isDisplayAsleep()) << "awake, but still locked";
    session.unlock();
    EXPECT_FALSE(tessaline::AnimationClock::shared().isDisplayAsleep());

    // Trust revoked: one second later the dictation hears of it, and a 2 s watch waits for trust.
    services.steps.clear();
    services.trusted = false;
    services.trustChanged();
    clock.advance(999ms);
    EXPECT_TRUE(services.steps.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(services.steps, (QStringList{"dictation.revoked", "dictation.apply"}));
    EXPECT_TRUE(delegate->isWatchingAccessibility());
    services.steps.clear();
    clock.advance(2s);
    EXPECT_TRUE(services.steps.isEmpty());
    services.trusted = true;
    clock.advance(2s);
    EXPECT_EQ(services.steps, QStringList{"dictation.apply"});
    EXPECT_FALSE(delegate->isWatchingAccessibility());

    // Two notifications for one real change act once; a notification without a change does nothing.
    services.steps.clear();
    services.trustChanged();
    services.trustChanged();
    clock.advance(1s);
    EXPECT_EQ(services.steps, QStringList{"dictation.apply"});
    services.steps.clear();
    services.trustChanged();
    clock.advance(1s);
    EXPECT_TRUE(services.steps.isEmpty());
}

}  // namespace
