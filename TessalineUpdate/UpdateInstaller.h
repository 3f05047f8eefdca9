#pragma once

#include "TessalineUpdate/UpdateConfiguration.h"
#include "TessalineUpdate/UpdateVerifier.h"
#include "TessalineUtils/Error.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace platform {
class PackageInstaller;
}

namespace tessaline {

enum class InstallErrorCode {
    copyFailed,
    helperLaunchFailed,
    verificationFailed,
    appNotFound,
    helperNotFound,
    notInstalled,
    installFailed,
};

class InstallError : public ErrorOf<InstallError, InstallErrorCode> {
public:
    explicit InstallError(InstallErrorCode code, const QString& detail = {});
};

// What the install controller needs of the installer; the real one is `UpdateInstaller`.
class UpdateInstalling {
public:
    using Done = std::function<void(std::optional<InstallError>)>;
    struct StageRequest {
        QString file;
        QString version;
        qint64 expectedSize = 0;
        IntegrityProof proof;
    };
    virtual ~UpdateInstalling() = default;
    // A package install whose files the package manager owns; never a source build.
    virtual bool isInstalledWhereUpdatesApply() const = 0;
    // Installing needs the system's authorisation: never done unattended.
    virtual bool swapNeedsPassword() const = 0;
    virtual bool hasStagedUpdate(const QString& version) const = 0;
    // Verifies `file` and moves it into the staging folder under our own name. `done` runs on the main thread.
    virtual void stage(const StageRequest& request, Done done) = 0;
    // Installs the staged version and, once it is in, starts the relaunch helper and quits.
    virtual void applyStagedUpdate(const QString& version, Done done) = 0;
    virtual void cleanupStaging() = 0;
    virtual void cleanupDownloads() = 0;
};

// The Linux installer: a staged update is a verified .deb in "<cache>/Updates/Staged", handed to the
// package manager when the user chooses to install it.
class UpdateInstaller final : public QObject, public UpdateInstalling {
    Q_OBJECT
public:
    // Whether the package manager owns the installed program; the default asks dpkg.
    using OwnershipProbe = std::function<bool(const QString& executable)>;
    // `quit` asks the application to terminate after the helper started.
    UpdateInstaller(UpdateConfiguration configuration, QString cacheDirectory, platform::PackageInstaller* packages,
                    std::function<void()> quit, OwnershipProbe ownedByPackageManager = {}, QObject* parent = nullptr);

    bool isInstalledWhereUpdatesApply() const override;
    bool swapNeedsPassword() const override { return true; }
    bool hasStagedUpdate(const QString& version) const override;
    void stage(const StageRequest& request, Done done) override;
    void applyStagedUpdate(const QString& version, Done done) override;
    void cleanupStaging() override;
    void cleanupDownloads() override;

    QString stagingDirectory() const { return cacheDirectory_ + QStringLiteral("/Staged"); }
    std::optional<QString> stagedFile(const QString& version) const;

    // Reads "Package" and "Version" with dpkg-deb (argument list, no shell) and checks both.
    // Throws InstallError(appNotFound) when either differs or the file is no package.
    static void checkPackage(const QString& file, const QString& packageName, const QString& version);
    // Starts "/bin/bash <helper> <pid> <executable>" detached: the helper waits for `pid` to end and
    // then starts `executable` once. Throws helperNotFound or helperLaunchFailed.
    static void launchRelaunchHelper(const QString& helperFolder, qint64 pid, const QString& executable);
    static QByteArray relaunchHelperScript();
    // A folder the user cannot write, or a file dpkg lists as one of a package's.
    static bool ownedByPackageManager(const QString& executable);

private:
    UpdateConfiguration configuration_;
    QString cacheDirectory_;
    platform::PackageInstaller* packages_;
    std::function<void()> quit_;
    OwnershipProbe ownedByPackageManager_;
    mutable std::optional<bool> owned_;
};

}  // namespace tessaline
