#include "TessalineTranscription/ModelDownloads/ModelDigest.h"

#include "TessalineUtils/SafeFiles.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <new>
#include <vector>

namespace tessaline {

ModelFileError::ModelFileError(const QString& operation, const QString& path, int error)
    : Error(QStringLiteral("ModelFileError"), error,
            QStringLiteral("Could not %1 %2: %3").arg(operation, path, QString::fromLocal8Bit(std::strerror(error)))) {}

Sha256::Sha256() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(context_), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Sha256::~Sha256() {
    EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(context_));
}

void Sha256::update(const void* data, size_t size) {
    EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(context_), data, size);
}

QString Sha256::finalHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(context_), digest, &length);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), int(length)).toHex());
}

namespace ModelFiles {

ssize_t readSome(int fd, char* buffer, size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        if (n >= 0 || errno != EINTR) return n;
    }
}

std::optional<QByteArray> readRecord(const QString& path, bool* damaged, qint64 limit) {
    auto data = readFileInside(QString(), path, limit);
    if (damaged) *damaged = !data && data.error().kind == FileReadError::Kind::damaged;
    if (!data) return std::nullopt;
    return std::move(*data);
}

QString sha256(const QString& path) {
    const auto opened = openFileInside(QString(), path, dataFileLimit);
    if (!opened)
        throw ModelFileError(QStringLiteral("open"), path,
                             opened.error().kind == FileReadError::Kind::missing ? ENOENT : EINVAL);
    const int fd = *opened;
    Sha256 hasher;
    std::vector<char> buffer(chunkSize);
    for (;;) {
        const ssize_t n = readSome(fd, buffer.data(), buffer.size());
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            throw ModelFileError(QStringLiteral("read"), path, error);
        }
        if (n == 0) break;
        hasher.update(buffer.data(), size_t(n));
    }
    ::close(fd);
    return hasher.finalHex();
}

}  // namespace ModelFiles
}  // namespace tessaline
