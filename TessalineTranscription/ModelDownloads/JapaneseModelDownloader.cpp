#include "TessalineTranscription/ModelDownloads/JapaneseModelDownloader.h"

#include "TessalineTranscription/ASR/AsrModels.h"
#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/ModelFiles.h"
#include "TessalineTranscription/ModelDownloads/ModelTransport.h"

#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QUuid>
#include <algorithm>

#include <qcoro/qcorosignal.h>

#ifndef CORVELLA_JA_MANIFEST_SHA256
#define CORVELLA_JA_MANIFEST_SHA256 ""
#endif

namespace tessaline {

Q_LOGGING_CATEGORY(lcJapaneseModelDownloader, "com.corvella.JapaneseModelDownloader")

namespace {

const QString kArchiveSuffix = QStringLiteral(".tar.gz");

using DownloadError = JapaneseModelDownloader::DownloadError;
using Code = JapaneseModelDownloader::DownloadErrorCode;

QString messageFor(Code code, const QString& payload) {
    switch (code) {
        case Code::manifestUnavailable:
            return QStringLiteral("The Japanese model is unavailable: ") + payload;
        case Code::unsafeFileName:
            return QStringLiteral("The Japanese model names an unsafe file: ") + payload;
        case Code::checksumMismatch:
            return QStringLiteral("Checksum verification failed for ") + payload;
        case Code::extractionFailed:
            return QStringLiteral("Failed to extract: ") + payload;
        case Code::notRepairable:
            return QStringLiteral("This file of the Japanese model cannot be repaired alone: ") + payload;
        case Code::manifestNotPinned:
            return QStringLiteral("The Japanese model manifest is not the expected one");
    }
    return {};
}

// An installation several callers may wait for.
class InstallationEnd : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void ended();
};

}  // namespace

struct JapaneseModelDownloader::Installation {
    bool ended = false;
    std::exception_ptr failure;
    InstallationEnd notifier;

    QCoro::Task<> outcome() {
        if (!ended) {
            auto wait = qCoro(&notifier, &InstallationEnd::ended);
            co_await std::move(wait);
        }
        if (failure) std::rethrow_exception(failure);
    }
};

JapaneseModelDownloader::DownloadError::DownloadError(DownloadErrorCode code, QString payload)
    : ErrorOf(QStringLiteral("JapaneseModelDownloader.DownloadError"), code, messageFor(code, payload)),
      payload_(std::move(payload)) {}

ModelRegistry ModelRegistry::standard() {
    QString host = BundleInfo::configuration(QStringLiteral("ModelHostURL")).value_or(QString());
    while (host.endsWith(u'/')) host.chop(1);
    return {host.isEmpty() ? QString() : host + QStringLiteral("/parakeet-0.6b-ja-coreml/")};
}

QUrl ModelRegistry::url(const QString& fileName) const {
    const QString text = baseAddress + fileName;
    const QUrl address(text, QUrl::StrictMode);
    if (baseAddress.isEmpty() || !address.isValid() || address.isRelative() || address.host().isEmpty() ||
        text.contains(u' ') || !isAcceptableModelAddress(address))
        throw Error(text);
    return address;
}

QString JapaneseModelDownloader::pinnedManifestSHA256() {
    return QStringLiteral(CORVELLA_JA_MANIFEST_SHA256);
}

JapaneseModelDownloader::JapaneseModelDownloader(QString manifestSHA256, ModelRegistry registry, QString modelsRoot,
                                                 std::shared_ptr<ModelTransport> transport, QObject* parent)
    : QObject(parent),
      manifestSHA256_(manifestSHA256.toLower()),
      registry_(std::move(registry)),
      modelsRoot_(std::move(modelsRoot)),
      transport_(transport ? std::move(transport) : std::make_shared<ModelTransport>()) {}

JapaneseModelDownloader::~JapaneseModelDownloader() = default;

JapaneseModelDownloader& JapaneseModelDownloader::shared() {
    static auto* downloader =
        new JapaneseModelDownloader(pinnedManifestSHA256(), ModelRegistry::standard(),
                                    AsrModels::modelsRootDirectory(BundleInfo::main().identifier()));
    return *downloader;
}

QString JapaneseModelDownloader::defaultFolder() const {
    return QDir(modelsRoot_).filePath(folderName);
}

bool JapaneseModelDownloader::isInstalled(const std::optional<QString>& folder, const QString& modelsRoot) {
    const QDir dir(folder.value_or(QDir(modelsRoot).filePath(folderName)));
    for (const char* name : {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "CtcDecoder.mlmodelc", "vocab.json"})
        if (!QFileInfo::exists(dir.filePath(QLatin1String(name)))) return false;
    return true;
}

bool JapaneseModelDownloader::isInstalled(const std::optional<QString>& folder) const {
    return isInstalled(folder, modelsRoot_);
}

QString JapaneseModelDownloader::transferFolder() const {
    return ModelFiles::transferFolder(modelsRoot_);
}

QString JapaneseModelDownloader::safeDestination(const QString& name, const QString& folder) const {
    if (!isSafeFileName(name)) throw DownloadError(Code::unsafeFileName, name);
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString joined = QDir::cleanPath(base + u'/' + name);
    if (QFileInfo(joined).path() != base) throw DownloadError(Code::unsafeFileName, name);
    return joined;
}

QCoro::Task<> JapaneseModelDownloader::ensureInstalled(std::optional<QString> folder) {
    const QString target = folder.value_or(defaultFolder());
    if (isInstalled(target)) co_return;
    if (const auto running = installation_) {
        auto outcome = running->outcome();
        co_await std::move(outcome);
        co_return;
    }
    auto installation = std::make_shared<Installation>();
    installation_ = installation;
    runInstallation(installation, target);
    std::exception_ptr failure;
    try {
        auto outcome = installation->outcome();
        co_await std::move(outcome);
    } catch (...) {
        failure = std::current_exception();
    }
    if (installation_ == installation) {
        installation_.reset();
        progress_.reset();
        amount_ = {};
        Q_EMIT progressChanged();
    }
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> JapaneseModelDownloader::runInstallation(std::shared_ptr<Installation> installation, QString target) {
    try {
        auto work = install(target);
        co_await std::move(work);
    } catch (...) {
        installation->failure = std::current_exception();
    }
    installation->ended = true;
    Q_EMIT installation->notifier.ended();
}

QCoro::Task<ModelMetadata> JapaneseModelDownloader::fetchManifest() {
    const QUrl address = registry_.url(QStringLiteral("metadata.json"));
    auto request = transport_->get(address, std::chrono::seconds(60));
    ModelTransport::Response response;
    try {
        response = co_await std::move(request);
    } catch (const BodyTooLargeError&) {
        throw DownloadError(Code::manifestNotPinned);  // the pinned manifest is far smaller
    }
    if (response.status != 200)
        throw DownloadError(Code::manifestUnavailable,
                            QStringLiteral("HTTP %1 from %2").arg(response.status).arg(address.toString()));
    Sha256 hasher;
    hasher.update(response.body.constData(), size_t(response.body.size()));
    // Only the one manifest this build knows is ever decoded.
    if (hasher.finalHex() != manifestSHA256_) throw DownloadError(Code::manifestNotPinned);
    ModelMetadata manifest = ModelMetadata::decode(response.body);
    for (const auto& entry : manifest.files)
        if (!isSafeFileName(entry.name)) throw DownloadError(Code::unsafeFileName, entry.name);
    for (const auto& file : manifest.logicalFiles())
        if (!isSafeFileName(file.name)) throw DownloadError(Code::unsafeFileName, file.name);
    co_return manifest;
}

QCoro::Task<QString> JapaneseModelDownloader::downloadFile(ModelMetadata::FileEntry entry) {
    const QUrl address = registry_.url(entry.name);
    const QString path = QDir(transferFolder()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    try {
        // During an installation the bytes count towards its amount as they come.
        QPointer<JapaneseModelDownloader> self(this);
        const int64_t before = amount_.received;
        auto progress = [self, before](int64_t received, int64_t) {
            if (!self || !self->amount_.isKnown()) return;
            self->amount_.received =
                std::clamp(before + received, self->amount_.received, self->amount_.total);
        };
        auto transfer = transport_->download(address, path, {}, progress, {}, entry.size);
        co_await std::move(transfer);
    } catch (const BodyTooLargeError&) {
        throw DownloadError(Code::checksumMismatch, entry.name);  // longer than the manifest says
    } catch (const TransferError& error) {
        QFile::remove(path);
        if (error.httpStatus() > 0)
            throw DownloadError(Code::manifestUnavailable,
                                QStringLiteral("HTTP %1 for %2").arg(error.httpStatus()).arg(entry.name));
        throw;
    }
    auto hash = ModelFiles::inBackground([path, entry] {
        if (ModelFiles::sha256(path) != entry.sha256.toLower()) {
            QFile::remove(path);
            throw DownloadError(Code::checksumMismatch, entry.name);
        }
    });
    co_await std::move(hash);
    co_return path;
}

QCoro::Task<QString> JapaneseModelDownloader::assembleParts(ModelMetadata::LogicalFile file, QString staging) {
    if (!file.isSplit()) {
        auto single = downloadFile(file.parts.front());
        co_return co_await std::move(single);
    }
    if (!file.isContiguous())
        throw DownloadError(Code::manifestUnavailable,
                            QStringLiteral("parts of ") + file.name + QStringLiteral(" are not numbered 0 to n-1"));
    const QString destination = QDir(staging).filePath(file.name + QStringLiteral(".assembling"));
    try {
        auto joiner = std::make_shared<ModelFileJoiner>(destination);
        for (const auto& part : file.parts) {
            auto fetch = downloadFile(part);
            const QString downloaded = co_await std::move(fetch);
            auto append = ModelFiles::appendPart(downloaded, joiner);
            std::exception_ptr failure;
            try {
                co_await std::move(append);
            } catch (...) {
                failure = std::current_exception();
            }
            QFile::remove(downloaded);
            if (failure) std::rethrow_exception(failure);
        }
        joiner->finish(file.joinedSHA256);
    } catch (const ModelDownloadError& error) {
        if (error.kind() == ModelDownloadError::Code::checksumMismatch)
            throw DownloadError(Code::checksumMismatch, error.payload());
        throw;
    }
    co_return destination;
}

QCoro::Task<> JapaneseModelDownloader::install(QString target) {
    auto fetch = fetchManifest();
    const ModelMetadata manifest = co_await std::move(fetch);
    qCDebug(lcJapaneseModelDownloader, "installing ja model %s", qPrintable(manifest.version));
    const QString staging = target + QStringLiteral(".partial");
    ModelFiles::removeItem(staging);
    if (!Paths::makePrivateFolder(staging)) throw ModelFileError(QStringLiteral("create"), staging, EACCES);
    int64_t counter = 0;
    amount_ = {0, std::max<int64_t>(manifest.totalSize, 0)};
    for (const auto& file : manifest.logicalFiles()) {
        std::exception_ptr failure;
        QString source;
        try {
            auto assemble = assembleParts(file, staging);
            source = co_await std::move(assemble);
            if (file.name.endsWith(kArchiveSuffix)) {
                auto unpack =
                    ModelFiles::inBackground([source, staging] { ModelFiles::extractTarGz(source, staging); });
                co_await std::move(unpack);
                ModelFiles::recordUnpackedDigest(staging, file.name.chopped(kArchiveSuffix.size()));
            } else {
                const QString destination = safeDestination(file.name, staging);
                ModelFiles::removeItem(destination);
                ModelFiles::moveItem(source, destination);
                ModelFiles::recordVerifiedDigest(staging, file.name, ModelFiles::sha256(destination));
            }
        } catch (const ModelDownloadError& error) {
            failure = error.kind() == ModelDownloadError::Code::extractionFailed
                          ? std::make_exception_ptr(DownloadError(Code::extractionFailed, error.payload()))
                          : std::current_exception();
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!source.isEmpty()) QFile::remove(source);
            ModelFiles::removeItem(staging);
            std::rethrow_exception(failure);
        }
        counter += file.size();
        if (amount_.isKnown()) amount_.received = std::min(counter, amount_.total);
        if (manifest.totalSize >= 1)
            progress_ = double(counter) / double(manifest.totalSize);
        else
            progress_.reset();
        Q_EMIT progressChanged();
        if (QFileInfo::exists(source)) QFile::remove(source);
    }
    // The finished model takes the place of an earlier one only once it is complete.
    const QString previous = target + QStringLiteral(".previous");
    try {
        if (!Paths::makePrivateFolder(QFileInfo(target).path()))
            throw ModelFileError(QStringLiteral("create"), QFileInfo(target).path(), EACCES);
        ModelFiles::removeItem(previous);
        if (QFileInfo::exists(target)) ModelFiles::moveItem(target, previous);
        ModelFiles::moveItem(staging, target);
    } catch (...) {
        ModelFiles::removeItem(staging);
        throw;
    }
    ModelFiles::removeItem(previous);
    qCDebug(lcJapaneseModelDownloader, "ja model installed at %s", qPrintable(target));
}

QCoro::Task<> JapaneseModelDownloader::repairFile(QString name, std::optional<QString> folder) {
    const QString target = folder.value_or(defaultFolder());
    auto fetch = fetchManifest();
    const ModelMetadata manifest = co_await std::move(fetch);
    const auto files = manifest.logicalFiles();
    const auto it = std::find_if(files.begin(), files.end(), [&](const auto& f) { return f.name == name; });
    if (it == files.end() || it->isSplit() || name.endsWith(kArchiveSuffix))
        throw DownloadError(Code::notRepairable, name);
    const QString destination = safeDestination(name, target);
    auto download = downloadFile(it->parts.front());
    const QString downloaded = co_await std::move(download);
    try {
        if (!Paths::makePrivateFolder(target)) throw ModelFileError(QStringLiteral("create"), target, EACCES);
        ModelFiles::removeItem(destination);
        ModelFiles::moveItem(downloaded, destination);
    } catch (...) {
        QFile::remove(downloaded);
        throw;
    }
    ModelFiles::recordVerifiedDigest(target, name, it->parts.front().sha256);
    qCDebug(lcJapaneseModelDownloader, "repaired ja %s", qPrintable(name));
}

}  // namespace tessaline

#include "JapaneseModelDownloader.moc"

#include "moc_JapaneseModelDownloader.cpp"
