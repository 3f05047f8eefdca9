#pragma once

#include "TessalineUtils/Error.h"

#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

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
    tooLarge,
    notEnoughSpace,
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
    // The entries would pass the ceiling on what one archive may unpack to.
    static ArchiveError tooLarge(int64_t ceiling);
    // The entries would pass the free space the destination had when unpacking began.
    static ArchiveError notEnoughSpace(int64_t freeSpace);

private:
    ArchiveError(Code code, QString message) : ErrorOf(QStringLiteral("ArchiveError"), code, std::move(message)) {}
};

// The largest network folder of a release is a few gigabytes; this leaves room for growth while a
// small archive that inflates without end stops long before it fills a disk.
constexpr int64_t maxUnpackedBytes = int64_t(16) << 30;

// What an archive whose file is `archiveBytes` long (the size the manifest declares for it) may unpack to.
// Model data compresses little: twice the archive, and a margin for small, compressible files.
constexpr int64_t ceilingFor(int64_t archiveBytes) {
    constexpr int64_t margin = int64_t(16) << 20;
    return std::min(maxUnpackedBytes, std::max<int64_t>(archiveBytes, 0) * 2 + margin);
}

struct Limits {
    int64_t ceiling = maxUnpackedBytes;
    // The destination's free space; measured at the start when absent.
    std::optional<int64_t> freeSpace;
};

// Unpacks `archive` into the existing folder `destination`, streaming: memory stays flat in the size.
// What the entries write (their data, and a tar block for each entry) is counted as the headers
// arrive; an entry that would pass the ceiling or the free space is refused before it is written.
void extract(const QString& archive, const QString& destination, Limits limits = {});

}  // namespace TarGzArchive
}  // namespace tessaline
