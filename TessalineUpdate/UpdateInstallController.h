#pragma once

#include "TessalineUpdate/UpdateConfiguration.h"
#include "TessalineUpdate/UpdateDownloader.h"
#include "TessalineUpdate/UpdateInstaller.h"
#include "TessalineUpdate/UpdateVerifier.h"
#include "TessalineUtils/Clock.h"

#include <QDateTime>
#include <QObject>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>

namespace tessaline {

struct UpdateRelease {
    QString version;
    QUrl downloadURL;
    std::optional<QUrl> browserURL;
    std::optional<qint64> expectedSize;
    IntegrityProof proof;
    std::optional<QString> releaseNotes;
    bool operator==(const UpdateRelease&) const = default;
};

// The facts that outlive a launch; the empty text means "no such version".
class UpdateStateStore {
public:
    virtual ~UpdateStateStore() = default;
    virtual QString stagedVersion() const = 0;
    virtual void setStagedVersion(const QString& v) = 0;
    virtual QString skippedVersion() const = 0;
    virtual void setSkippedVersion(const QString& v) = 0;
    virtual QString lastAppliedVersion() const = 0;
    virtual void setLastAppliedVersion(const QString& v) = 0;
    virtual std::optional<QDateTime> lastReminder() const = 0;
    virtual void setLastReminder(const std::optional<QDateTime>& d) = 0;
};

namespace StagedUpdateDecision {
enum class Decision { apply, discard, none };
Decision evaluate(const QString& stagedVersion, const QString& bundleVersion, const QString& lastAppliedVersion,
                  bool stagedAppExists);
bool isVersionNewer(const QString& version, const QString& than);
bool isRecoverableApplyFailure(const InstallError& error);
}  // namespace StagedUpdateDecision

// Carries one update from download through staging to install, and remembers what is staged.
class UpdateInstallController : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { idle, downloading, staging, ready, installing, failed };
        Kind kind = Kind::idle;
        double progress = 0;
        QString version;  // ready
        QString message;  // failed
        bool operator==(const State&) const = default;
        static State idle() { return {}; }
        static State downloading(double p) { return {Kind::downloading, p}; }
        static State staging() { return {Kind::staging}; }
        static State ready(QString v) { return {Kind::ready, 0, std::move(v)}; }
        static State installing() { return {Kind::installing}; }
        static State failed(QString m) { return {Kind::failed, 0, {}, std::move(m)}; }
    };
    using DownloaderFactory = std::function<std::unique_ptr<UpdateDownloading>()>;

    UpdateInstallController(UpdateConfiguration configuration, UpdateStateStore& store, QString bundleVersion,
                            UpdateInstalling& installer, DownloaderFactory makeDownloader,
                            std::function<void(const QUrl&)> openURL, Clock& clock = Clock::system(),
                            QObject* parent = nullptr);
    ~UpdateInstallController() override;

    const State& state() const { return state_; }
    const std::optional<UpdateRelease>& release() const { return release_; }
    const std::optional<QString>& stagedVersion() const { return stagedVersion_; }
    const UpdateConfiguration& configuration() const { return configuration_; }

    // A package install with a signing key configured: a digest from the feed alone never installs.
    bool canInstallItself() const;
    bool isSkipped(const QString& version) const;
    // A reminder dated in the future counts as expired: a wrong clock must not hold updates back.
    bool isWithinReminderCooldown() const;

    bool applyStagedUpdateIfNeeded();
    void cleanUpAfterPreviousUpdates();

    void prepare(const UpdateRelease& release);
    void stageQuietly(const UpdateRelease& release);
    void downloadAndInstall(const UpdateRelease& release);
    void openInBrowser(const UpdateRelease& release);
    void relaunchNow();
    void retry();
    void skipVersion();
    void remindLater();
    void cancelDownload();

signals:
    void stateChanged();
    void releaseChanged();
    void stagedVersionChanged();

private:
    void setState(State s);
    void setStagedVersion(std::optional<QString> v);
    void setRelease(const UpdateRelease& release);
    void begin(const UpdateRelease& release, bool quiet);
    void startDownload(const UpdateRelease& release);
    void handleResult(const UpdateRelease& release, quint64 attempt, DownloadResult result);
    void finishDownload(const UpdateRelease& release, const QString& file);
    void failDownload(const QString& message, bool cancelled);
    void giveUpStaged();
    bool recover(const InstallError& error, const QString& version);

    UpdateConfiguration configuration_;
    UpdateStateStore& store_;
    QString bundleVersion_;
    UpdateInstalling& installer_;
    DownloaderFactory makeDownloader_;
    std::function<void(const QUrl&)> openURL_;
    Clock& clock_;

    State state_;
    std::optional<UpdateRelease> release_;
    std::optional<QString> stagedVersion_;
    std::unique_ptr<UpdateDownloading> downloader_;
    quint64 attempt_ = 0;  // a completion of an earlier attempt is ignored
    int retryCount_ = 0;
    bool isQuiet_ = false;
};

}  // namespace tessaline
