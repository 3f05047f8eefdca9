#pragma once

#include "TessalineUtils/Error.h"

#include <QString>
#include <cstdint>

namespace tessaline {

// The in-process reader of gzip-compressed tar archives: regular files and folders only, every
// path kept inside the destination, nothing applied from the archive but names and contents.
namespace TarGzArchive {

enum class ArchiveErrorCode {
    unsupportedEntry,
    pathEscapesDestination,
    cannotCreate,
    notGzip,
    truncated,
    inflateFailed,
    unsupportedSize,
};

class ArchiveError : public ErrorOf<ArchiveError, ArchiveErrorCode> {
public:
    static ArchiveError unsupportedEntry(uint8_t typeFlag);
    static ArchiveError pathEscapesDestination(const QString& name);
    static ArchiveError cannotCreate(const QString& name);
    static ArchiveError notGzip();
    static ArchiveError truncated();
    static ArchiveError inflateFailed();
    // A size this reader does not read (base-256, pax "size", or not an octal number).
    static ArchiveError unsupportedSize(const QString& name);

private:
    ArchiveError(Code code, QString message) : ErrorOf(QStringLiteral("ArchiveError"), code, std::move(message)) {}
};

// Unpacks `archive` into the existing folder `destination`, streaming: memory stays flat in the size.
void extract(const QString& archive, const QString& destination);

}  // namespace TarGzArchive
}  // namespace tessaline
