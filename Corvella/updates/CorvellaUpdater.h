#pragma once

#include "Corvella/shell/ShellSeams.h"
#include "Corvella/updates/UpdateChecker.h"
#include "TessalineUpdate/UpdateInstallController.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {
class Preferences;
}
namespace platform {
class PackageInstaller;
}

namespace corvella {

// The update facts in the standard preferences, under the keys the design names.
class CorvellaUpdateStore final : public tessaline::UpdateStateStore {
public:
    explicit CorvellaUpdateStore(tessaline::Preferences& prefs) : prefs_(prefs) {}
    QString stagedVersion() const override;
    void setStagedVersion(const QString& v) override;
    QString skippedVersion() const override;
    void setSkippedVersion(const QString& v) override;
    QString lastAppliedVersion() const override;
    void setLastAppliedVersion(const QString& v) override;
    std::optional<QDateTime> lastReminder() const override;
    // Assigning none leaves the stored date alone.
    void setLastReminder(const std::optional<QDateTime>& d) override;

private:
    tessaline::Preferences& prefs_;
};

// The application's one updater: release checks on their schedule, quiet staging, the relaunch
// after an upgrade at a quiet moment, and the update panel.
class CorvellaUpdater final : public QObject, public Updater {
    Q_OBJECT
public:
    struct Environment {
        tessaline::Preferences* prefs = nullptr;
        tessaline::Clock* clock = nullptr;
        UpdateChecker::Transport transport;
        tessaline::UpdateInstalling* installer = nullptr;  // none: the real one over `packages`
        platform::PackageInstaller* packages = nullptr;
        tessaline::UpdateInstallController::DownloaderFactory makeDownloader;  // none: the real one
        std::function<void(const QUrl&)> openURL;
        std::function<void()> quit;
        // The version the package manager has installed, when it differs from what runs.
        std::function<std::optional<QString>()> installedVersion;
        std::function<void(tessaline::UpdateInstallController&)> showPanel;
        // Starts the freshly installed program once this one has ended.
        std::function<bool()> relaunch;
    };
    struct Settings {
        QUrl feedURL;         // "<service host>/api/releases"
        QUrl releaseBaseURL;  // where "<version>/Corvella.deb" lives
        QString publicKeyBase64;
        tessaline::UpdateInstallKind installKind = tessaline::UpdateInstallKind::source;
        QString installedExecutable;
        QString serviceHost;
    };
    static constexpr qint64 kCheckSpacingSeconds = 604'800;
    static constexpr std::chrono::hours kCheckPeriod{6};
    static constexpr std::chrono::seconds kSwapPeriod{60};

    // From the deployment configuration ("UpdateServiceHost", "UpdateReleaseHost", "UpdatePublicKey");
    // none when the feed address or the signing key is missing: then updates are not configured.
    static std::optional<Settings> settingsFromConfiguration();
    static tessaline::UpdateConfiguration configuration(const Settings& settings);

    CorvellaUpdater(Settings settings, QString runningVersion, Environment environment, QObject* parent = nullptr);
    ~CorvellaUpdater() override;

    tessaline::UpdateInstallController& controller() { return *controller_; }
    UpdateChecker& checker() { return *checker_; }

    // Updater
    bool applyStagedUpdateIfNeeded() override;
    void cleanUpAfterPreviousUpdates() override;
    void check(std::function<void(UpdateCheck)> done) override;
    void download(const ReleaseInfo& release) override;
    void showUpdatePanel() override;
    QString serviceHost() const override { return settings_.serviceHost; }
    std::optional<QString> stagedVersion() const override;
    void relaunchNow() override;

    std::optional<tessaline::UpdateRelease> updateRelease(const ReleaseInfo& release) const;
    void stageQuietly(const ReleaseInfo& release);

    // The check watch: a pass at once and then every six hours; a request only when the last
    // definite answer is seven days old or dated in the future. `apply` receives each pass's answer.
    void scheduleUpdateChecks(std::function<void(UpdateCheck)> apply);
    // The relaunch watch: once a minute, when a newer version has been installed and
    // `nothingInFlight` holds, relaunches into it once.
    void watchUpdateSwap(std::function<bool()> nothingInFlight);
    void stopWatches();

private:
    void checkPass();
    void swapPass();
    bool isCheckDue() const;

    Settings settings_;
    QString runningVersion_;
    Environment env_;
    std::unique_ptr<CorvellaUpdateStore> store_;
    std::unique_ptr<tessaline::UpdateInstalling> ownInstaller_;
    std::unique_ptr<tessaline::UpdateInstallController> controller_;
    std::unique_ptr<UpdateChecker> checker_;
    std::function<void(UpdateCheck)> applyAnswer_;
    std::function<bool()> nothingInFlight_;
    tessaline::TimerHandle checkTimer_;
    tessaline::TimerHandle swapTimer_;
    bool swapped_ = false;
};

}  // namespace corvella
