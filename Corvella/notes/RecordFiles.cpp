#include "Corvella/notes/RecordFiles.h"

#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/UnreadableFile.h"

#include <QCryptographicHash>
#include <QFile>

#include <dirent.h>
#include <malloc.h>
#include <sys/stat.h>
#include <QtConcurrent/QtConcurrentMap>
#include <numeric>
#include <vector>

namespace corvella::RecordFiles {

void forEachConcurrently(std::size_t count, const std::function<void(std::size_t)>& body) {
    std::vector<std::size_t> indexes(count);
    std::iota(indexes.begin(), indexes.end(), std::size_t{0});
    QtConcurrent::blockingMap(&tessaline::backgroundJobs(), indexes, [&body](std::size_t i) {
        tessaline::asLongJob();
        body(i);
    });
    // The parsed forms are gone, but each pool thread's heap keeps their pages: handed back here, they do
    // not stay resident beside what the launch allocates next (a long transcript's parse is several
    // times its file).
    ::malloc_trim(0);
}

}  // namespace corvella::RecordFiles

namespace corvella::RecordFiles {

QByteArray contentDigest(const QByteArray& data) {
    // Not a secret: only a version told from another, fast over a body of many megabytes.
    return QCryptographicHash::hash(data, QCryptographicHash::Blake2b_256);
}

std::optional<QString> keepChangedFile(const QString& directory, const QString& path, const QByteArray& replacement,
                                       const LibraryFolder& folder) {
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) return std::nullopt;
    if (folder.isOwnWrite(path)) return std::nullopt;
    const QString root = QFileInfo(directory).canonicalFilePath();
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (root.isEmpty() || (parent != root && !parent.startsWith(root + u'/'))) return std::nullopt;
    // The same content (another program saved what this one is about to) needs no copy.
    if (info.isFile() && !info.isSymLink()) {
        QFile current(path);
        if (current.size() == replacement.size() && current.open(QIODevice::ReadOnly) &&
            current.readAll() == replacement)
            return std::nullopt;
    }
    const tessaline::UnreadableFile::Kept kept = tessaline::UnreadableFile::keepChangedElsewhere(path);
    if (!kept.mayReplace) return kept.notice;
    tessaline::UnreadableFile::tell(kept.notice);
    return std::nullopt;
}

}  // namespace corvella::RecordFiles
