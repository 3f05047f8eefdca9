#include "TessalineUpdate/UpdateInstallController.h"

#include "TessalineUtils/Logging.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

TESSALINE_LOG(lcUpdateInstallController, "UpdateInstallController")

namespace tessaline {

StagedUpdateDecision::Decision StagedUpdateDecision::evaluate(const QString& stagedVersion,
                                                              const QString& bundleVersion,
                                                              const QString& lastAppliedVersion, bool stagedAppExists) {
    if (stagedVersion.isEmpty()) return Decision::none;
    if (!stagedAppExists) return Decision::discard;
    if (!isVersionNewer(stagedVersion, bundleVersion)) return Decision::discard;
    if (stagedVersion == lastAppliedVersion) return Decision::discard;
    return Decision::apply;
}

bool StagedUpdateDecision::isVersionNewer(const QString& version, const QString& than) {
    return tessaline::isVersionNewer(version, than);
}

bool StagedUpdateDecision::isRecoverableApplyFailure(const InstallError& error) {
    return error.kind() == InstallErrorCode::appNotFound;
}

UpdateInstallController::UpdateInstallController(UpdateConfiguration configuration, UpdateStateStore& store,
                                                 QString bundleVersion, UpdateInstalling& installer,
                                                 DownloaderFactory makeDownloader,
                                                 std::function<void(const QUrl&)> openURL, Clock& clock,
                                                 QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      store_(store),
      bundleVersion_(std::move(bundleVersion)),
      installer_(installer),
      makeDownloader_(std::move(makeDownloader)),
      openURL_(std::move(openURL)),
      clock_(clock) {
    const QString staged = store_.stagedVersion();
    if (!staged.isEmpty()) stagedVersion_ = staged;
}

UpdateInstallController::~UpdateInstallController() = default;

bool UpdateInstallController::canInstallItself() const {
    return installer_.isInstalledWhereUpdatesApply() &&
           configuration_.integrity.kind == UpdateIntegrity::Kind::ed25519 &&
           !configuration_.integrity.publicKeyBase64.isEmpty();
}

bool UpdateInstallController::isSkipped(const QString& version) const {
    const QString skipped = store_.skippedVersion();
    return !skipped.isEmpty() && skipped == version;
}

bool UpdateInstallController::isWithinReminderCooldown() const {
    const auto last = store_.lastReminder();
    if (!last) return false;
    const qint64 elapsed = last->secsTo(clock_.now());
    return elapsed >= 0 && double(elapsed) < configuration_.reminderInterval;
}

void UpdateInstallController::setState(State s) {
    if (state_ == s) return;
    state_ = std::move(s);
    emit stateChanged();
}

void UpdateInstallController::setStagedVersion(std::optional<QString> v) {
    if (stagedVersion_ == v) return;
    stagedVersion_ = std::move(v);
    emit stagedVersionChanged();
}

void UpdateInstallController::setRelease(const UpdateRelease& release) {
    if (release_ == release) return;
    release_ = release;
    emit releaseChanged();
}

void UpdateInstallController::giveUpStaged() {
    installer_.cleanupStaging();
    store_.setStagedVersion(QString());
    setStagedVersion(std::nullopt);
}

bool UpdateInstallController::applyStagedUpdateIfNeeded() {
    const QString staged = store_.stagedVersion();
    const QString applied = store_.lastAppliedVersion();
    if (staged.isEmpty()) {
        installer_.cleanupStaging();
        return false;
    }
    const auto decision =
        StagedUpdateDecision::evaluate(staged, bundleVersion_, applied, installer_.hasStagedUpdate(staged));
    if (decision != StagedUpdateDecision::Decision::apply) {
        qCInfo(lcUpdateInstallController).noquote() << "Discarding staged update" << staged;
        giveUpStaged();
        return false;
    }
    // The package manager asks for authorisation, so a staged package is never installed unasked at
    // launch: it is offered again and installs from the panel or after the next quiet relaunch.
    setState(State::ready(staged));
    return false;
}

void UpdateInstallController::cleanUpAfterPreviousUpdates() {
    installer_.cleanupDownloads();
}

void UpdateInstallController::prepare(const UpdateRelease& release) {
    setRelease(release);
    if (stagedVersion_ && *stagedVersion_ == release.version && state_.kind == State::Kind::idle)
        setState(State::ready(*stagedVersion_));
}

void UpdateInstallController::stageQuietly(const UpdateRelease& release) {
    if (!canInstallItself()) return;
    if (isSkipped(release.version)) return;
    if (stagedVersion_ && *stagedVersion_ == release.version) return;
    if (state_.kind != State::Kind::idle) return;
    begin(release, true);
}

void UpdateInstallController::downloadAndInstall(const UpdateRelease& release) {
    if (!canInstallItself()) {
        openInBrowser(release);
        return;
    }
    if (stagedVersion_ && *stagedVersion_ == release.version) {
        relaunchNow();
        return;
    }
    begin(release, false);
}

void UpdateInstallController::openInBrowser(const UpdateRelease& release) {
    const QUrl url = release.browserURL.value_or(release.downloadURL);
    const QString scheme = url.scheme().toLower();
    // Only web addresses leave for the browser.
    if (url.isValid() && (scheme == QStringLiteral("https") || scheme == QStringLiteral("http")) && openURL_)
        openURL_(url);
    setState(State::idle());
}

void UpdateInstallController::begin(const UpdateRelease& release, bool quiet) {
    isQuiet_ = quiet;
    setRelease(release);
    retryCount_ = 0;
    startDownload(release);
}

void UpdateInstallController::startDownload(const UpdateRelease& release) {
    setState(State::downloading(0));
    const auto name = configuration_.artifactFileName(release.version);
    downloader_ = makeDownloader_();
    const quint64 attempt = ++attempt_;
    QPointer<UpdateInstallController> self(this);
    if (!name) {
        handleResult(release, attempt, std::unexpected(DownloadError(DownloadErrorCode::invalidURL)));
        return;
    }
    downloader_->download(
        release.downloadURL, *name, release.expectedSize,
        [self, attempt](double p) {
            if (!self || attempt != self->attempt_) return;
            if (self->state_.kind == State::Kind::downloading) self->setState(State::downloading(p));
        },
        [self, release, attempt](DownloadResult result) {
            if (self) self->handleResult(release, attempt, std::move(result));
        });
}

void UpdateInstallController::handleResult(const UpdateRelease& release, quint64 attempt, DownloadResult result) {
    if (attempt != attempt_) return;
    if (!result) {
        const DownloadError& e = result.error();
        const bool cancelled = e.kind() == DownloadErrorCode::cancelled;
        if (retryCount_ < configuration_.maxRetries && !cancelled) {
            ++retryCount_;
            qCInfo(lcUpdateInstallController).noquote()
                << QStringLiteral("Download failed, retry %1/%2").arg(retryCount_).arg(configuration_.maxRetries);
            startDownload(release);
            return;
        }
        failDownload(e.message(), cancelled);
        return;
    }
    finishDownload(release, *result);
}

void UpdateInstallController::finishDownload(const UpdateRelease& release, const QString& file) {
    if (release.expectedSize) {
        const QFileInfo info(file);
        if (info.exists() && info.size() != *release.expectedSize) {
            qCWarning(lcUpdateInstallController).noquote()
                << QStringLiteral("Download size mismatch: got %1, expected %2")
                       .arg(info.size())
                       .arg(*release.expectedSize);
            QFile::remove(file);
            failDownload(QStringLiteral("The download did not arrive complete."), false);
            return;
        }
    }
    setState(State::staging());
    QPointer<UpdateInstallController> self(this);
    const UpdateInstalling::StageRequest request{file, release.version, release.expectedSize.value_or(-1),
                                                 release.proof};
    installer_.stage(request, [self, file, version = release.version](std::optional<InstallError> error) {
        if (!self) return;
        if (error) {
            qCWarning(lcUpdateInstallController).noquote() << "Staging failed:" << error->message();
            QFile::remove(file);  // a refused package is never kept, nor offered again from the cache
            self->giveUpStaged();
            self->failDownload(error->message(), false);
            return;
        }
        self->store_.setStagedVersion(version);
        self->setStagedVersion(version);
        self->setState(State::ready(version));
        qCInfo(lcUpdateInstallController).noquote()
            << QStringLiteral("Staged %1, installs at next launch").arg(version);
        self->downloader_.reset();
        const bool quiet = self->isQuiet_;
        self->isQuiet_ = false;
        if (!quiet) self->relaunchNow();
    });
}

void UpdateInstallController::failDownload(const QString& message, bool cancelled) {
    downloader_.reset();
    if (isQuiet_ || cancelled) {
        isQuiet_ = false;
        setState(State::idle());
    } else {
        setState(State::failed(message));
    }
}

bool UpdateInstallController::recover(const InstallError& error, const QString& version) {
    if (!StagedUpdateDecision::isRecoverableApplyFailure(error)) return false;
    if (store_.lastAppliedVersion() == version) store_.setLastAppliedVersion(QString());
    qCInfo(lcUpdateInstallController).noquote()
        << QStringLiteral("Staged app %1 vanished before apply; will stage again").arg(version);
    return true;
}

void UpdateInstallController::relaunchNow() {
    if (!stagedVersion_) return;
    const QString version = *stagedVersion_;
    store_.setLastAppliedVersion(version);
    setState(State::installing());
    qCInfo(lcUpdateInstallController).noquote() << "Relaunching into" << version;
    QPointer<UpdateInstallController> self(this);
    installer_.applyStagedUpdate(version, [self, version](std::optional<InstallError> error) {
        if (!self || !error) return;
        qCWarning(lcUpdateInstallController).noquote() << "Relaunch failed:" << error->message();
        self->giveUpStaged();
        const bool recovered = self->recover(*error, version);
        self->setState(recovered ? State::idle() : State::failed(error->message()));
    });
}

void UpdateInstallController::retry() {
    if (state_.kind != State::Kind::failed || !release_) return;
    const UpdateRelease r = *release_;
    downloadAndInstall(r);
}

void UpdateInstallController::skipVersion() {
    const std::optional<QString> version =
        stagedVersion_ ? stagedVersion_ : (release_ ? std::optional(release_->version) : std::nullopt);
    if (!version) return;
    store_.setSkippedVersion(*version);
    giveUpStaged();
    setState(State::idle());
    qCInfo(lcUpdateInstallController).noquote() << "Skipped version" << *version;
}

void UpdateInstallController::remindLater() {
    store_.setLastReminder(clock_.now());
    if (state_.kind == State::Kind::ready) return;
    // A download under way goes on quietly: it ends staged and waits for a quiet moment instead of
    // restarting the application the user has just asked to leave alone.
    if (state_.kind == State::Kind::downloading || state_.kind == State::Kind::staging) {
        isQuiet_ = true;
        return;
    }
    setState(State::idle());
}

void UpdateInstallController::cancelDownload() {
    if (downloader_) downloader_->cancel();
    downloader_.reset();
    ++attempt_;
    isQuiet_ = false;
    setState(State::idle());
}

}  // namespace tessaline

#include "moc_UpdateInstallController.cpp"
