#pragma once

#include "Corvella/shell/AppState.h"
#include "Corvella/shell/LaunchServices.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Cancellation.h"
#include "TessalineUtils/Clock.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QProcessEnvironment>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

namespace platform {
class PowerSaver;
class SessionMonitor;
class StatusItem;
}  // namespace platform

namespace tessaline {
class Preferences;
}

namespace corvella {

class MenuBarController;
class SyncedDefaults;

// How this process was started.
struct LaunchContext {
    // Files or addresses given on the command line (a launch that opens them is not a default launch).
    QList<QUrl> openedURLs;
    // Started by the desktop's autostart entry at login ("--autostart").
    bool loginItem = false;

    static LaunchContext fromArguments(const QStringList& arguments, const QString& workingDirectory);
    bool isDefaultLaunch() const { return openedURLs.isEmpty(); }
};

// Owns the application state and the long-lived controllers, and brings the system up in order.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Environment {
        tessaline::Preferences& prefs;
        tessaline::Clock& clock;
        SyncedDefaults* synced = nullptr;
        platform::SessionMonitor* session = nullptr;
        LaunchServices& services;
        std::function<std::unique_ptr<platform::StatusItem>()> makeStatusItem;
        QProcessEnvironment processEnvironment = QProcessEnvironment::systemEnvironment();
        tessaline::BundleInfo bundle = tessaline::BundleInfo::main();
        QString executablePath;
        AppStateServices stateServices;
        std::function<bool()> hasVisibleWindows;
    };

    explicit AppDelegate(Environment environment, QObject* parent = nullptr);
    ~AppDelegate() override;

    static AppDelegate* current();

    AppState& state() { return *state_; }
    MenuBarController* menuBar() const { return menuBar_.get(); }
    DictationControlling* dictation() const { return dictation_.get(); }
    CallPromptController* callPrompt() const { return callPrompt_.get(); }
    CaptureController* capture() const { return capture_.get(); }

    void applicationDidFinishLaunching(const LaunchContext& launch);
    void openURLs(const QList<QUrl>& urls);
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    static bool applicationShouldTerminateAfterLastWindowClosed() { return false; }

    static bool isTestHost(const QProcessEnvironment& environment);
    // Records the current build as a side effect.
    static bool isPlainLaunch(const LaunchContext& launch, const tessaline::BundleInfo& bundle,
                              tessaline::Preferences& prefs);

    // Re-arming (after wake, session activation and trust changes).
    void rearm();
    void watchAccessibilityUntilTrusted();
    void registerWakeObservers();
    void observeAccessibility();
    bool isWatchingAccessibility() const { return accessibilityWatch_.has_value(); }
    bool hasVisibleWindows() const { return env_.hasVisibleWindows && env_.hasVisibleWindows(); }

private:
    void fillStateActions();
    void presentOnboardingAtLaunch();
    void pollTrust(tessaline::CancellationToken token);
    void handleWake(const QString& source);

    Environment env_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<MenuBarController> menuBar_;
    std::unique_ptr<DictationControlling> dictation_;
    std::unique_ptr<CallPromptController> callPrompt_;
    std::unique_ptr<CaptureController> capture_;
    std::optional<tessaline::CancellationToken> accessibilityWatch_;
    QList<QMetaObject::Connection> systemObservers_;
    std::unique_ptr<platform::PowerSaver> powerSaver_;
    bool wasTrusted_ = false;
};

}  // namespace corvella
