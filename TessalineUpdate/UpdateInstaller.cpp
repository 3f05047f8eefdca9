#include "TessalineUpdate/UpdateInstaller.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/OutsidePrograms.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/ToolProcess.h"
#include "platform/packages/PackageInstaller.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QtConcurrent/QtConcurrentRun>

TESSALINE_LOG(lcUpdateInstaller, "UpdateInstaller")

namespace tessaline {

namespace {

QString installMessage(InstallErrorCode code, const QString& detail) {
    switch (code) {
        case InstallErrorCode::copyFailed:
            return QStringLiteral("Couldn't install update: ") + detail;
        case InstallErrorCode::helperLaunchFailed:
            return QStringLiteral("Couldn't launch updater: ") + detail;
        case InstallErrorCode::verificationFailed:
            return QStringLiteral("Update verification failed: ") + detail;
        case InstallErrorCode::appNotFound:
            return QStringLiteral("Update package is invalid");
        case InstallErrorCode::helperNotFound:
            return QStringLiteral("Update helper not found");
        case InstallErrorCode::notInstalled:
            return QStringLiteral("Updates install only into a packaged installation");
        case InstallErrorCode::installFailed:
            return QStringLiteral("Couldn't install update: ") + detail;
    }
    return {};
}

}  // namespace

InstallError::InstallError(InstallErrorCode code, const QString& detail)
    : ErrorOf(QStringLiteral("UpdateInstaller"), code, installMessage(code, detail)) {}

UpdateInstaller::UpdateInstaller(UpdateConfiguration configuration, QString cacheDirectory,
                                 platform::PackageInstaller* packages, std::function<void()> quit,
                                 OwnershipProbe ownedByPackageManager, QObject* parent)
    : QObject(parent),
      configuration_(std::move(configuration)),
      cacheDirectory_(std::move(cacheDirectory)),
      packages_(packages),
      quit_(std::move(quit)),
      ownedByPackageManager_(std::move(ownedByPackageManager)) {
    if (!ownedByPackageManager_) ownedByPackageManager_ = &UpdateInstaller::ownedByPackageManager;
}

bool UpdateInstaller::ownedByPackageManager(const QString& executable) {
    const QFileInfo folder(QFileInfo(executable).absolutePath());
    if (folder.exists() && !folder.isWritable()) return true;
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("dpkg-query"));
    if (tool.isEmpty()) return false;
    tessaline::ToolProcess process;
    process.start(tool, {QStringLiteral("-S"), executable});
    return process.finishWithin(QDeadlineTimer(10'000)) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool UpdateInstaller::isInstalledWhereUpdatesApply() const {
    if (configuration_.installKind != UpdateInstallKind::package || configuration_.installedExecutable.isEmpty())
        return false;
    // A copy the package manager does not own is a developer's, whatever the build said.
    if (!owned_) owned_ = ownedByPackageManager_(configuration_.installedExecutable);
    return *owned_;
}

std::optional<QString> UpdateInstaller::stagedFile(const QString& version) const {
    const auto name = configuration_.artifactFileName(version);
    if (!name) return std::nullopt;
    return stagingDirectory() + QLatin1Char('/') + *name;
}

bool UpdateInstaller::hasStagedUpdate(const QString& version) const {
    const auto file = stagedFile(version);
    return file && QFileInfo(*file).isFile();
}

void UpdateInstaller::checkPackage(const QString& file, const QString& packageName, const QString& version) {
    QString tool = QStandardPaths::findExecutable(QStringLiteral("dpkg-deb"));
    if (tool.isEmpty()) throw InstallError(InstallErrorCode::appNotFound);
    QProcess process;
    process.setProgram(tool);
    process.setArguments({QStringLiteral("--field"), file, QStringLiteral("Package"), QStringLiteral("Version")});
    process.start();
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        qCDebug(lcUpdateInstaller) << "dpkg-deb refused the file:" << process.readAllStandardError().trimmed();
        throw InstallError(InstallErrorCode::appNotFound);
    }
    QString name, ver;
    for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
        if (line.startsWith("Package:"))
            name = QString::fromUtf8(line.mid(8)).trimmed();
        else if (line.startsWith("Version:"))
            ver = QString::fromUtf8(line.mid(8)).trimmed();
    }
    if (name != packageName || ver != version) {
        qCDebug(lcUpdateInstaller) << "package" << name << ver << "is not" << packageName << version;
        throw InstallError(InstallErrorCode::appNotFound);
    }
}

void UpdateInstaller::stage(const StageRequest& request, Done done) {
    if (!isInstalledWhereUpdatesApply()) {
        done(InstallError(InstallErrorCode::notInstalled));
        return;
    }
    qCDebug(lcUpdateInstaller) << "Staging update from:" << request.file;
    QPointer<UpdateInstaller> self(this);
    const auto target = stagedFile(request.version);
    const UpdateConfiguration configuration = configuration_;
    const QString staging = stagingDirectory();
    auto work = [request, target, configuration, staging]() -> std::optional<InstallError> {
        try {
            if (!target) throw InstallError(InstallErrorCode::appNotFound);
            try {
                UpdateVerifier::verifyUpdate(request.file, request.version, request.expectedSize, request.proof,
                                             configuration);
            } catch (const VerificationError& e) {
                throw InstallError(InstallErrorCode::verificationFailed, e.message());
            }
            checkPackage(request.file, configuration.productName.toLower(), request.version);
            if (!Paths::makePrivateFolder(staging))
                throw InstallError(InstallErrorCode::copyFailed, QStringLiteral("no staging folder"));
            QFile::remove(*target);
            if (!QFile::rename(request.file, *target))
                throw InstallError(InstallErrorCode::copyFailed, QStringLiteral("the file could not be moved"));
            qCDebug(lcUpdateInstaller) << "App staged successfully";
            return std::nullopt;
        } catch (const InstallError& e) {
            return e;
        }
    };
    auto future = QtConcurrent::run(&tessaline::longJobs(), work);
    future.then(this, [self, done](std::optional<InstallError> error) {
        if (self) done(std::move(error));
    });
}

QByteArray UpdateInstaller::relaunchHelperScript() {
    return QByteArrayLiteral(
        "#!/bin/bash\n"
        "# Waits for the old process to end, then starts the program once.\n"
        "pid=\"$1\"\n"
        "exe=\"$2\"\n"
        "[ -n \"$pid\" ] && [ -n \"$exe\" ] || exit 64\n"
        "while [ -e \"/proc/$pid\" ]; do sleep 0.2; done\n"
        "exec \"$exe\" </dev/null >/dev/null 2>&1\n");
}

void UpdateInstaller::launchRelaunchHelper(const QString& helperFolder, qint64 pid, const QString& executable) {
    if (!Paths::makePrivateFolder(helperFolder)) throw InstallError(InstallErrorCode::helperNotFound);
    const QString script = helperFolder + QStringLiteral("/update-helper.sh");
    if (writeFileAtomically(script, relaunchHelperScript(), 0700)) {
        qCDebug(lcUpdateInstaller) << "Helper script not found";
        throw InstallError(InstallErrorCode::helperNotFound);
    }
    QProcess process;
    process.setProgram(QStringLiteral("/bin/bash"));
    process.setArguments({script, QString::number(pid), executable});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // The next run gets the session this one was started in, not a bus of this run's that ends with it.
    if (!OutsidePrograms::startDetached(process))
        throw InstallError(InstallErrorCode::helperLaunchFailed, process.errorString());
    qCDebug(lcUpdateInstaller) << "Helper launched, quitting app";
}

void UpdateInstaller::applyStagedUpdate(const QString& version, Done done) {
    if (!isInstalledWhereUpdatesApply()) return done(InstallError(InstallErrorCode::notInstalled));
    const auto file = stagedFile(version);
    if (!file || !QFileInfo(*file).isFile()) return done(InstallError(InstallErrorCode::appNotFound));
    try {
        checkPackage(*file, configuration_.productName.toLower(), version);
    } catch (const InstallError& e) {
        return done(InstallError(InstallErrorCode::verificationFailed, e.message()));
    }
    if (!packages_) return done(InstallError(InstallErrorCode::installFailed, QStringLiteral("no package manager")));
    QPointer<UpdateInstaller> self(this);
    packages_->installFile(*file, [self, done](std::optional<QString> error) {
        if (!self) return;
        if (error) return done(InstallError(InstallErrorCode::installFailed, *error));
        try {
            launchRelaunchHelper(self->cacheDirectory_, QCoreApplication::applicationPid(),
                                 self->configuration_.installedExecutable);
        } catch (const InstallError& e) {
            return done(e);
        }
        done(std::nullopt);
        if (self->quit_) self->quit_();
    });
}

void UpdateInstaller::cleanupStaging() {
    QDir staging(stagingDirectory());
    if (!staging.exists()) return;
    if (staging.removeRecursively())
        qCDebug(lcUpdateInstaller) << "Cleaned up staging directory";
    else
        qCDebug(lcUpdateInstaller) << "Failed to clean staging";
}

void UpdateInstaller::cleanupDownloads() {
    QDir dir(cacheDirectory_);
    if (!dir.exists()) return;
    for (const QFileInfo& entry :
         dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (entry.fileName() == QStringLiteral("Staged")) continue;
        const bool ok = entry.isDir() && !entry.isSymLink() ? QDir(entry.filePath()).removeRecursively()
                                                            : QFile::remove(entry.filePath());
        if (!ok) qCDebug(lcUpdateInstaller) << "Failed to remove cached download:" << entry.fileName();
    }
}

}  // namespace tessaline

#include "moc_UpdateInstaller.cpp"
