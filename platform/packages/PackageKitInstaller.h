#pragma once

#include "platform/packages/PackageInstaller.h"

#include <QObject>

namespace platform {

// PackageKit on the system bus: one transaction per file, "InstallFiles" with no flags, so that
// polkit asks the user before anything changes.
class PackageKitInstaller final : public QObject, public PackageInstaller {
    Q_OBJECT
public:
    explicit PackageKitInstaller(QObject* parent = nullptr);
    void installFile(const QString& path, Done done) override;
};

}  // namespace platform
