#include "TessalineTranscription/ModelDownloads/ModelFiles.h"

#include "TessalineTranscription/ModelDownloads/ModelDownloadConfiguration.h"
#include "TessalineTranscription/ModelDownloads/TarGzArchive.h"

#include "TessalineTranscription/ASR/AsrModels.h"

#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SerialExecutor.h"
#include "platform/ml/Runtime.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace tessaline {
namespace {

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= size_t(n);
    }
    return true;
}

SerialExecutor& fileWork() {
    static SerialExecutor executor(QStringLiteral("model-files"));
    return executor;
}

}  // namespace

ModelFileJoiner::ModelFileJoiner(QString destination)
    : destination_(std::move(destination)), hasher_(std::make_unique<Sha256>()) {
    ModelFiles::removeItem(destination_);
    fd_ = ::open(native(destination_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ < 0) throw ModelDownloadError::downloadFailed(QFileInfo(destination_).fileName());
}

ModelFileJoiner::~ModelFileJoiner() {
    if (!finished_ && fd_ >= 0) ::close(fd_);
}

void ModelFileJoiner::append(const QString& partPath) {
    std::lock_guard guard(lock_);
    const int in = ::open(native(partPath).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) throw ModelFileError(QStringLiteral("open"), partPath, errno);
    std::vector<char> buffer(ModelFiles::chunkSize);
    int failure = 0;
    QString failedPath;
    for (;;) {
        const ssize_t n = ModelFiles::readSome(in, buffer.data(), buffer.size());
        if (n < 0) {
            failure = errno;
            failedPath = partPath;
            break;
        }
        if (n == 0) break;
        hasher_->update(buffer.data(), size_t(n));
        if (!writeAll(fd_, buffer.data(), size_t(n))) {
            failure = errno;
            failedPath = destination_;
            break;
        }
    }
    ::close(in);
    if (failure) throw ModelFileError(QStringLiteral("copy"), failedPath, failure);
}

QString ModelFileJoiner::finish(const std::optional<QString>& expectedSHA256) {
    std::lock_guard guard(lock_);
    if (finished_) return {};
    finished_ = true;
    if (::close(fd_) != 0) throw ModelFileError(QStringLiteral("close"), destination_, errno);
    fd_ = -1;
    const QString digest = hasher_->finalHex();
    if (expectedSHA256 && digest != expectedSHA256->toLower()) {
        QFile::remove(destination_);
        throw ModelDownloadError::checksumMismatch(QFileInfo(destination_).fileName());
    }
    return digest;
}

void ModelFileJoiner::join(const std::vector<QString>& parts, const QString& destination,
                           const std::optional<QString>& expectedSHA256) {
    ModelFileJoiner joiner(destination);
    for (const auto& part : parts) joiner.append(part);
    joiner.finish(expectedSHA256);
}

namespace ModelFiles {

QCoro::Task<> inBackground(std::function<void()> work) {
    auto task = fileWork().run(std::move(work));
    co_await std::move(task);
}

QCoro::Task<> appendPart(QString partPath, std::shared_ptr<ModelFileJoiner> joiner) {
    auto task = inBackground([partPath, joiner] {
        joiner->append(partPath);
        QFile::remove(partPath);
    });
    co_await std::move(task);
}

void moveVerifiedNow(const QString& source, const QString& destination, const QString& expectedSHA256,
                     const QString& fileName) {
    removeItem(destination);
    moveItem(source, destination);
    if (sha256(destination) != expectedSHA256.toLower()) {
        QFile::remove(destination);
        throw ModelDownloadError::checksumMismatch(fileName);
    }
}

QCoro::Task<> moveVerified(QString source, QString destination, QString expectedSHA256, QString fileName) {
    auto task = inBackground([=] { moveVerifiedNow(source, destination, expectedSHA256, fileName); });
    co_await std::move(task);
}

void extractTarGz(const QString& archive, const QString& destination) {
    try {
        // The archive was verified against the manifest, so its size is the size the manifest declares.
        TarGzArchive::extract(archive, destination, {TarGzArchive::ceilingFor(QFileInfo(archive).size())});
    } catch (const TarGzArchive::ArchiveError& error) {
        throw ModelDownloadError::extractionFailed(error.message());
    }
}

void recordVerifiedDigest(const QString& releaseFolder, const QString& name, const QString& digest) {
    const QString path = QDir(releaseFolder).filePath(AsrModels::verifiedDigestsFileName);
    QJsonObject record;
    if (const auto data = readRecord(path)) record = QJsonDocument::fromJson(*data).object();
    record.insert(name, digest.toLower());
    if (const auto error = writeFileAtomically(path, QJsonDocument(record).toJson(QJsonDocument::Compact)))
        throw ModelFileError(QStringLiteral("write"), path, EIO);
}

void recordUnpackedDigest(const QString& releaseFolder, const QString& folderName) {
    const QString data =
        QDir(releaseFolder).filePath(folderName + u'/' + QLatin1String(platform::ml::kCompiledModelDataFile));
    if (QFileInfo(data).isFile()) recordVerifiedDigest(releaseFolder, folderName, sha256(data));
}

QString transferFolder(const QString& modelsRoot) {
    const QString path = QDir(modelsRoot).filePath(QStringLiteral(".transfers"));
    const QByteArray name = native(path);
    struct stat info;
    if (::lstat(name.constData(), &info) == 0 && (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()))
        removeItem(path);
    Paths::makePrivateFolder(path);
    ::chmod(name.constData(), 0700);
    return path;
}

bool removeItem(const QString& path) {
    struct stat info;
    if (::lstat(native(path).constData(), &info) != 0) return errno == ENOENT;
    if (S_ISDIR(info.st_mode)) return QDir(path).removeRecursively();
    return ::unlink(native(path).constData()) == 0;
}

void moveItem(const QString& from, const QString& to) {
    if (::rename(native(from).constData(), native(to).constData()) != 0)
        throw ModelFileError(QStringLiteral("move"), from, errno);
}

}  // namespace ModelFiles
}  // namespace tessaline
