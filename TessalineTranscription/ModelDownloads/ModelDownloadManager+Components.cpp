#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadManager.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QUuid>
#include <chrono>

namespace tessaline {
namespace {

const QString kArchiveSuffix = QStringLiteral(".tar.gz");
const QString kPartial = QStringLiteral(".downloading");

bool isDigest(const QString& text) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{64}$"));
    return hex.match(text).hasMatch();
}

}  // namespace

bool ModelDownloadManager::isComponentInstalled(const ModelMetadata::LogicalFile& file, const QString& folder) const {
    if (!installer_.componentIsCurrent(folder, file.name, file.contentID())) return false;
    const QDir dir(folder);
    if (file.name.endsWith(kArchiveSuffix)) {
        const QFileInfo info(dir.filePath(file.name.chopped(kArchiveSuffix.size())));
        return info.exists() || info.isSymLink();
    }
    const QFileInfo info(dir.filePath(file.name));
    return info.isFile() && info.size() == file.size();
}

QCoro::Task<QString> ModelDownloadManager::downloadWithProgress(QUrl url, ModelMetadata::FileEntry entry, double base,
                                                                double weight, std::optional<QUuid> run,
                                                                SessionConfiguration session,
                                                                CancellationToken cancellation) {
    // A transfer named by its digest is continued by a later attempt or a later process.
    const QString digest = entry.sha256.toLower();
    const QString name =
        isDigest(digest) ? digest + QStringLiteral(".part") : QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString path = QDir(transferFolder()).filePath(name);
    QPointer<ModelDownloadManager> self(this);
    auto progress = [self, run, base, weight](int64_t received, int64_t expected) {
        if (!self || !run || expected <= 0) return;
        self->reportProgress(run, base + double(received) / double(expected) * weight);
    };
    auto transfer = transport_->download(url, path, session, progress, cancellation, entry.size);
    co_await std::move(transfer);
    co_return path;
}

QCoro::Task<> ModelDownloadManager::fetchVerified(QString version, ModelMetadata::FileEntry entry, QString folder,
                                                  std::optional<QUuid> run, SessionConfiguration session, double base,
                                                  double weight, CancellationToken cancellation) {
    const QString fileName = entry.name;
    const QString digest = entry.sha256;
    const QString destination = QDir(folder).filePath(fileName + kPartial);
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        bool retry = false;
        const QString resumable = QDir(transferFolder()).filePath(digest.toLower() + QStringLiteral(".part"));
        const bool resumed = isDigest(digest.toLower()) && QFileInfo(resumable).size() > 0;
        try {
            const QUrl address = configuration_.url(version, fileName);
            auto transfer = downloadWithProgress(address, entry, base, weight, run, session, cancellation);
            const QString temporary = co_await std::move(transfer);
            cancellation.throwIfCancelled();
            auto verify = ModelFiles::moveVerified(temporary, destination, digest, fileName);
            co_await std::move(verify);
            co_return;
        } catch (const CancellationError&) {
            throw;
        } catch (const BodyTooLargeError&) {
            // Longer than the manifest says: it cannot be the file the digest names.
            throw ModelDownloadError::checksumMismatch(fileName);
        } catch (const TransferError& error) {
            if (!error.isTransient()) {
                // An error page is never kept or checked as if it were the file.
                if (error.httpStatus() > 0)
                    throw ModelDownloadError::downloadFailed(
                        QStringLiteral("%1 (HTTP %2)").arg(fileName).arg(error.httpStatus()));
                throw;
            }
            if (attempt >= maxRetries) throw;
            failure = std::current_exception();
            retry = true;
        } catch (const ModelDownloadError& error) {
            // Bytes continued from an earlier transfer may belong to an older file: fetch it whole once.
            if (error.kind() != ModelDownloadError::Code::checksumMismatch || !resumed || attempt >= maxRetries) throw;
        }
        if (!retry) continue;
        const auto wait = std::chrono::seconds(1LL << attempt);
        qInfo("model download: %s failed, attempt %d of %d; next in %llds", qPrintable(fileName), attempt, maxRetries,
              static_cast<long long>(wait.count()));
        auto sleep = clock_.sleep(wait, cancellation);
        co_await std::move(sleep);
    }
}

QCoro::Task<> ModelDownloadManager::installArchive(QString archive, QString name, QString baseName,
                                                   QString extractionFolder, QString destination) {
    auto work = ModelFiles::inBackground([=] {
        ModelFiles::removeItem(extractionFolder);
        if (!Paths::makePrivateFolder(extractionFolder))
            throw ModelFileError(QStringLiteral("create"), extractionFolder, EACCES);
        try {
            ModelFiles::extractTarGz(archive, extractionFolder);
        } catch (...) {
            ModelFiles::removeItem(extractionFolder);
            throw;
        }
        const QString unpacked = QDir(extractionFolder).filePath(baseName);
        if (!QFileInfo::exists(unpacked)) {
            ModelFiles::removeItem(extractionFolder);
            throw ModelDownloadError::extractionFailed(name);
        }
        ModelFiles::removeItem(destination);
        try {
            ModelFiles::moveItem(unpacked, destination);
        } catch (...) {
            ModelFiles::removeItem(extractionFolder);
            throw;
        }
        ModelFiles::removeItem(extractionFolder);
    });
    co_await std::move(work);
}

QCoro::Task<> ModelDownloadManager::downloadComponent(const ModelMetadata::LogicalFile& file, const QString& version,
                                                      const QString& folder, std::optional<QUuid> run,
                                                      SessionConfiguration session, double baseProgress,
                                                      double progressWeight, CancellationToken cancellation) {
    const ModelMetadata::LogicalFile component = file;
    const QString installFolder = folder;
    const QString manifestVersion = version;
    if (!Paths::makePrivateFolder(installFolder)) throw ModelFileError(QStringLiteral("create"), installFolder, EACCES);
    const QDir dir(installFolder);
    const QString name = component.name;
    const QString partial = dir.filePath(name + kPartial);
    QString digest;
    if (!component.isSplit()) {
        const auto& part = component.parts.front();
        auto fetch = fetchVerified(manifestVersion, part, installFolder, run, session, baseProgress, progressWeight,
                                   cancellation);
        co_await std::move(fetch);
        digest = part.sha256.toLower();
    } else {
        auto joiner = std::make_shared<ModelFileJoiner>(partial);
        int64_t partsTotal = 0;
        for (const auto& part : component.parts) partsTotal += part.size;
        double partBase = baseProgress;
        for (const auto& part : component.parts) {
            const double weight = partsTotal < 1 ? 0 : progressWeight * double(part.size) / double(partsTotal);
            auto fetch =
                fetchVerified(manifestVersion, part, installFolder, run, session, partBase, weight, cancellation);
            co_await std::move(fetch);
            auto append = ModelFiles::appendPart(dir.filePath(part.name + kPartial), joiner);
            co_await std::move(append);
            partBase += weight;
        }
        digest = joiner->finish(component.joinedSHA256);
    }
    cancellation.throwIfCancelled();

    if (name.endsWith(kArchiveSuffix)) {
        const QString baseName = name.chopped(kArchiveSuffix.size());
        std::exception_ptr failure;
        try {
            auto install =
                installArchive(partial, name, baseName, dir.filePath(baseName + QStringLiteral(".extracting")),
                               dir.filePath(baseName));
            co_await std::move(install);
        } catch (...) {
            failure = std::current_exception();
        }
        QFile::remove(partial);
        if (failure) std::rethrow_exception(failure);
        ModelFiles::recordUnpackedDigest(installFolder, baseName);
    } else {
        ModelFiles::removeItem(dir.filePath(name));
        ModelFiles::moveItem(partial, dir.filePath(name));
        ModelFiles::recordVerifiedDigest(installFolder, name, digest);
    }
    installer_.recordComponent(installFolder, name, component.contentID());
    reportProgress(run, baseProgress + progressWeight);
}

QCoro::Task<> ModelDownloadManager::redownloadFile(QString fileName, QString modelFolder) {
    const auto data = ModelFiles::readRecord(QDir(modelFolder).filePath(AsrModels::manifestFileName));
    if (!data) throw ModelDownloadError::metadataFetchFailed();
    ModelMetadata manifest;
    try {
        manifest = ModelMetadata::decode(*data);
    } catch (const ModelMetadataDecodingError&) {
        throw ModelDownloadError::metadataFetchFailed();
    }
    if (manifest.firstUnsafeName()) throw ModelDownloadError::downloadFailed(fileName);
    const auto files = manifest.logicalFiles();
    const auto it = std::find_if(files.begin(), files.end(),
                                 [&](const ModelMetadata::LogicalFile& f) { return f.name == fileName; });
    if (it == files.end()) throw ModelDownloadError::downloadFailed(fileName);
    if (it->isSplit() || fileName.endsWith(kArchiveSuffix) || it->parts.empty())
        throw ModelDownloadError::downloadFailed(fileName);
    if (!Paths::makePrivateFolder(modelFolder)) throw ModelFileError(QStringLiteral("create"), modelFolder, EACCES);
    const auto part = it->parts.front();
    auto fetch = fetchVerified(manifest.version, part, modelFolder, std::nullopt, sessionConfiguration_, 0, 1,
                               CancellationToken());
    co_await std::move(fetch);
    const QString destination = QDir(modelFolder).filePath(fileName);
    ModelFiles::removeItem(destination);
    ModelFiles::moveItem(QDir(modelFolder).filePath(part.name + kPartial), destination);
}

}  // namespace tessaline
