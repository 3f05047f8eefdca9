#include "TessalineUtils/FileStamp.h"

#include <QFile>

namespace tessaline {

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return of(st);
}

}  // namespace tessaline
