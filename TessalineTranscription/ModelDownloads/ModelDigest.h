#pragma once

#include "TessalineUtils/Error.h"

#include <sys/types.h>
#include <QByteArray>
#include <QString>
#include <cstddef>
#include <optional>

namespace tessaline {

// Streaming SHA-256 over OpenSSL's EVP interface (uses the processor's SHA instructions).
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    void update(const void* data, size_t size);
    QString finalHex();

private:
    void* context_;
};

// A file-system failure, with the operation and the path in its message.
class ModelFileError : public Error {
public:
    ModelFileError(const QString& operation, const QString& path, int error);
};

namespace ModelFiles {
inline constexpr qint64 chunkSize = 1 << 20;
// What a release's files may weigh: a record or vocabulary read whole (the largest real one, a vocabulary,
// is a few hundred kilobytes), and a network's data file, which is only hashed as it streams by.
inline constexpr qint64 recordLimit = 16LL * 1024 * 1024;
inline constexpr qint64 dataFileLimit = 16LL * 1024 * 1024 * 1024;

// A record or vocabulary of a release, whole: none when it is missing, or not a regular file (a FIFO, a
// device, a link to one) or larger than `limit`, which are told apart by `damaged`. Nothing is read
// of a file refused.
std::optional<QByteArray> readRecord(const QString& path, bool* damaged = nullptr, qint64 limit = recordLimit);
// The file's digest in lower-case hex, read in chunks; throws ModelFileError, also for anything that is
// not a regular file of at most `dataFileLimit` bytes.
QString sha256(const QString& path);
// read(2) retried when interrupted: the count, 0 at the end, -1 with errno set.
ssize_t readSome(int fd, char* buffer, size_t size);
}  // namespace ModelFiles

}  // namespace tessaline
