#pragma once

#include "TessalineUtils/Error.h"

#include <sys/types.h>
#include <QString>
#include <cstddef>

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

// The file's digest in lower-case hex, read in chunks; throws ModelFileError.
QString sha256(const QString& path);
// read(2) retried when interrupted: the count, 0 at the end, -1 with errno set.
ssize_t readSome(int fd, char* buffer, size_t size);
}  // namespace ModelFiles

}  // namespace tessaline
