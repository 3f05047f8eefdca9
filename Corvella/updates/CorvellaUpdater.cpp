#include "Corvella/updates/CorvellaUpdater.h"

#include "TessalineUpdate/UpdateDownloader.h"
#include "TessalineUpdate/UpdateInstaller.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/ToolProcess.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>

CORVELLA_LOG(lcCorvellaUpdater, "CorvellaUpdater")
CORVELLA_LOG(lcUpdateWatch, "AppDelegate")

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {

QString updaterStoredText(const tessaline::Preferences& prefs, SettingsKey key) {
    return prefs.string(SettingsKeys::rawValue(key)).value_or(QString());
}

// The release feed is trusted for what to offer, so it must be HTTPS; plain HTTP only on this machine.
bool updaterAcceptableHost(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QStringLiteral("https")) return true;
    const QHostAddress address(url.host());
    return url.scheme() == QStringLiteral("http") &&
           (address.isLoopback() || url.host() == QStringLiteral("localhost"));
}

}  // namespace

QString CorvellaUpdateStore::stagedVersion() const {
    return updaterStoredText(prefs_, SettingsKey::appStagedUpdateVersion);
}
void CorvellaUpdateStore::setStagedVersion(const QString& v) {
    prefs_.setValue(SettingsKeys::rawValue(SettingsKey::appStagedUpdateVersion), v);
}
QString CorvellaUpdateStore::skippedVersion() const {
    return updaterStoredText(prefs_, SettingsKey::appSkippedUpdateVersion);
}
void CorvellaUpdateStore::setSkippedVersion(const QString& v) {
    prefs_.setValue(SettingsKeys::rawValue(SettingsKey::appSkippedUpdateVersion), v);
}
QString CorvellaUpdateStore::lastAppliedVersion() const {
    return updaterStoredText(prefs_, SettingsKey::appLastAppliedUpdateVersion);
}
void CorvellaUpdateStore::setLastAppliedVersion(const QString& v) {
    prefs_.setValue(SettingsKeys::rawValue(SettingsKey::appLastAppliedUpdateVersion), v);
}
std::optional<QDateTime> CorvellaUpdateStore::lastReminder() const {
    return SettingsKeys::readDate(SettingsKey::appUpdateReminderLastShown, prefs_);
}
void CorvellaUpdateStore::setLastReminder(const std::optional<QDateTime>& d) {
    if (d) prefs_.setValue(SettingsKeys::rawValue(SettingsKey::appUpdateReminderLastShown), *d);
}

std::optional<CorvellaUpdater::Settings> CorvellaUpdater::settingsFromConfiguration() {
    using tessaline::BundleInfo;
    const QString host = BundleInfo::configuration(QStringLiteral("UpdateServiceHost")).value_or(QString()).trimmed();
    const QString key = BundleInfo::configuration(QStringLiteral("UpdatePublicKey")).value_or(QString()).trimmed();
    const QUrl hostURL(host);
    if (host.isEmpty() || key.isEmpty() || !updaterAcceptableHost(hostURL)) return std::nullopt;
    Settings s;
    s.serviceHost = hostURL.host();
    s.feedURL = tessaline::appendingPath(hostURL, QStringLiteral("api/releases"));
    const QUrl releaseHost(BundleInfo::configuration(QStringLiteral("UpdateReleaseHost")).value_or(host).trimmed());
    if (!updaterAcceptableHost(releaseHost)) return std::nullopt;
    s.releaseBaseURL = releaseHost;
    s.publicKeyBase64 = key;
#ifdef CORVELLA_UPDATE_INSTALL_KIND_PACKAGE
    s.installKind = tessaline::UpdateInstallKind::package;
#endif
#ifdef CORVELLA_INSTALLED_EXECUTABLE
    s.installedExecutable = QStringLiteral(CORVELLA_INSTALLED_EXECUTABLE);
#endif
    return s;
}

tessaline::UpdateConfiguration CorvellaUpdater::configuration(const Settings& settings) {
    auto c = tessaline::UpdateConfiguration::withKey(QStringLiteral("Corvella"), settings.releaseBaseURL,
                                                     settings.publicKeyBase64);
    c.installKind = settings.installKind;
    c.installedExecutable = settings.installedExecutable;
    c.checkInterval = 14'400;
    c.reminderInterval = 86'400;
    c.downloadTimeout = 600;
    c.maxRetries = 3;
    return c;
}

CorvellaUpdater::CorvellaUpdater(Settings settings, QString runningVersion, Environment environment, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      runningVersion_(std::move(runningVersion)),
      env_(std::move(environment)) {
    if (!env_.prefs) env_.prefs = &tessaline::Preferences::standard();
    if (!env_.clock) env_.clock = &tessaline::Clock::system();
    const tessaline::UpdateConfiguration config = configuration(settings_);
    const QString cache = tessaline::UpdateDownloader::cacheDirectory();
    if (!env_.installer) {
        ownInstaller_ = std::make_unique<tessaline::UpdateInstaller>(config, cache, env_.packages, env_.quit);
        env_.installer = ownInstaller_.get();
    }
    if (!env_.makeDownloader)
        env_.makeDownloader = [config, cache] { return std::make_unique<tessaline::UpdateDownloader>(config, cache); };
    if (!env_.relaunch) {
        const QString executable = settings_.installedExecutable;
        env_.relaunch = [cache, executable] {
            try {
                tessaline::UpdateInstaller::launchRelaunchHelper(cache, QCoreApplication::applicationPid(), executable);
                return true;
            } catch (const tessaline::Error& e) {
                qCWarning(lcCorvellaUpdater).noquote() << "Relaunch failed:" << e.message();
                return false;
            }
        };
    }
    if (!env_.installedVersion && settings_.installKind == tessaline::UpdateInstallKind::package) {
        env_.installedVersion = []() -> std::optional<QString> {
            const QString tool = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
            if (tool.isEmpty()) return std::nullopt;
            tessaline::ToolProcess p;
            p.start(tool, {QStringLiteral("-W"), QStringLiteral("-f=${Version}"), QStringLiteral("corvella")});
            if (!p.finishWithin(QDeadlineTimer(10'000)) || p.exitCode() != 0) return std::nullopt;
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        };
    }
    store_ = std::make_unique<CorvellaUpdateStore>(*env_.prefs);
    controller_ = std::make_unique<tessaline::UpdateInstallController>(
        config, *store_, runningVersion_, *env_.installer, env_.makeDownloader, env_.openURL, *env_.clock);
    checker_ = std::make_unique<UpdateChecker>(settings_.feedURL, runningVersion_, env_.transport);
}

CorvellaUpdater::~CorvellaUpdater() {
    stopWatches();
}

bool CorvellaUpdater::applyStagedUpdateIfNeeded() {
    return controller_->applyStagedUpdateIfNeeded();
}
void CorvellaUpdater::cleanUpAfterPreviousUpdates() {
    controller_->cleanUpAfterPreviousUpdates();
}
void CorvellaUpdater::check(std::function<void(UpdateCheck)> done) {
    checker_->check(std::move(done));
}

std::optional<tessaline::UpdateRelease> CorvellaUpdater::updateRelease(const ReleaseInfo& release) const {
    const QString digest = release.sha256.trimmed();
    if (digest.isEmpty()) return std::nullopt;
    tessaline::UpdateRelease r;
    r.version = release.version;
    r.downloadURL = configuration(settings_).downloadURL(release.version);
    r.browserURL = release.downloadURL;
    r.expectedSize = release.size;
    r.proof = {digest, release.signature};
    r.releaseNotes = release.releaseNotes;
    return r;
}

void CorvellaUpdater::download(const ReleaseInfo& release) {
    if (auto r = updateRelease(release)) controller_->prepare(*r);
}

void CorvellaUpdater::stageQuietly(const ReleaseInfo& release) {
    auto r = updateRelease(release);
    if (!r) return;
    qCInfo(lcCorvellaUpdater).noquote() << QStringLiteral("staging %1 quietly").arg(release.version);
    controller_->stageQuietly(*r);
}

void CorvellaUpdater::showUpdatePanel() {
    if (env_.showPanel) env_.showPanel(*controller_);
}

std::optional<QString> CorvellaUpdater::stagedVersion() const {
    return controller_->stagedVersion();
}

void CorvellaUpdater::relaunchNow() {
    controller_->relaunchNow();
}

bool CorvellaUpdater::isCheckDue() const {
    const auto last = SettingsKeys::readDate(SettingsKey::appLastUpdateCheck, *env_.prefs);
    if (!last) return true;
    const qint64 age = last->secsTo(env_.clock->now());
    // A date in the future is a clock error, not a recent answer.
    return age < 0 || age >= kCheckSpacingSeconds;
}

void CorvellaUpdater::scheduleUpdateChecks(std::function<void(UpdateCheck)> apply) {
    checkTimer_.cancel();
    applyAnswer_ = std::move(apply);
    checkPass();
}

void CorvellaUpdater::checkPass() {
    QPointer<CorvellaUpdater> self(this);
    auto next = [self](UpdateCheck answer) {
        if (!self) return;
        if (answer.kind != UpdateCheck::Kind::unknown)
            self->env_.prefs->setValue(SettingsKeys::rawValue(SettingsKey::appLastUpdateCheck),
                                       self->env_.clock->now());
        if (self->applyAnswer_) self->applyAnswer_(answer);
        if (answer.kind == UpdateCheck::Kind::available && answer.release) self->stageQuietly(*answer.release);
        self->checkTimer_ = self->env_.clock->schedule(kCheckPeriod, self, [self] {
            if (self) self->checkPass();
        });
    };
    if (!isCheckDue()) return next(UpdateCheck{});
    checker_->check(next);
}

void CorvellaUpdater::watchUpdateSwap(std::function<bool()> nothingInFlight) {
    swapTimer_.cancel();
    nothingInFlight_ = std::move(nothingInFlight);
    swapped_ = false;
    QPointer<CorvellaUpdater> self(this);
    swapTimer_ = env_.clock->schedule(kSwapPeriod, this, [self] {
        if (self) self->swapPass();
    });
}

void CorvellaUpdater::swapPass() {
    // Installing a staged package needs the system's authorisation, so it never happens unattended;
    // what is swapped in at a quiet moment is a version the package manager has already installed.
    const auto installed = env_.installedVersion ? env_.installedVersion() : std::nullopt;
    const auto theirs = installed ? parseVersion(*installed) : std::nullopt;
    const auto ours = parseVersion(runningVersion_);
    const bool newer = theirs && ours && compareVersions(*ours, *theirs) == -1;
    if (newer && (!nothingInFlight_ || nothingInFlight_()) && !controller_->isWithinReminderCooldown()) {
        qCInfo(lcUpdateWatch).noquote() << QStringLiteral("swapping in %1; nothing in flight").arg(*installed);
        swapped_ = true;
        if (env_.relaunch && env_.relaunch() && env_.quit) env_.quit();
        return;
    }
    QPointer<CorvellaUpdater> self(this);
    swapTimer_ = env_.clock->schedule(kSwapPeriod, this, [self] {
        if (self) self->swapPass();
    });
}

void CorvellaUpdater::stopWatches() {
    checkTimer_.cancel();
    swapTimer_.cancel();
}

}  // namespace corvella

#include "moc_CorvellaUpdater.cpp"
