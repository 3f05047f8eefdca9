#pragma once

// A router over the Parakeet engine of a model release installed into the application's models
// folder, as the installer leaves it: for end-to-end tests and benchmarks that need real networks.
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/ParakeetEngine.h"
#include "Corvella/engines/TranscriptionService.h"
#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ASR/TranscriptionEnvironment.h"
#include "tests/Corvella/engines/InstalledRelease.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace enginetest {

// Puts a release folder in place and records the digests of what it holds, as the installer does
// after unpacking. Files are linked, which keeps gigabytes of benchmark networks off the disk; the
// loader reads through the links. False when a file could not be put in place.
inline bool installRelease(const QString& source, const QString& target) {
    QJsonObject digests;
    QDirIterator it(source, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(source).relativeFilePath(from);
        const QString to = QDir(target).filePath(relative);
        QDir().mkpath(QFileInfo(to).absolutePath());
        if (!QFileInfo::exists(to) && !QFile::link(QFileInfo(from).absoluteFilePath(), to)) return false;
        QFile file(to);
        if (!file.open(QIODevice::ReadOnly)) return false;
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&file);
        // A compiled network is vouched for under its folder's name.
        digests.insert(relative.section(u'/', 0, 0), QString::fromLatin1(hash.result().toHex()));
    }
    QFile record(QDir(target).filePath(tessaline::AsrModels::verifiedDigestsFileName));
    return record.open(QIODevice::WriteOnly) && record.write(QJsonDocument(digests).toJson()) > 0;
}

// Installs `release` (a "parakeet-ultra-coreml" folder) under the data folder of this process's
// home and serves English through it.
class InstalledRouter {
public:
    InstalledRouter(const QString& release, tessaline::Preferences& prefs, corvella::AsrGate& gate) {
        tessaline::TranscriptionRuntime::use(
            {QStringLiteral("CorvellaTranscribe"), QStringLiteral("com.corvella.app"), std::nullopt});
        const QString root = tessaline::AsrModels::modelsRootDirectory(QStringLiteral("com.corvella.app"));
        installed_ = installRelease(release, root + QStringLiteral("/parakeet-ultra-coreml"));
        corvella::TranscriptionService::Options options;
        options.checksForUpdates = false;
        options.preferences = &prefs;
        service_ =
            std::make_unique<corvella::TranscriptionService>(std::make_shared<InstalledRelease>(), std::move(options));
        router_ = std::make_shared<corvella::EngineRouter>(
            std::vector<corvella::EnginePtr>{std::make_shared<corvella::ParakeetEngine>(service_.get(), &gate)});
    }
    bool installed() const { return installed_; }
    const std::shared_ptr<corvella::EngineRouter>& router() const { return router_; }

private:
    bool installed_ = false;
    std::unique_ptr<corvella::TranscriptionService> service_;
    std::shared_ptr<corvella::EngineRouter> router_;
};

}  // namespace enginetest
