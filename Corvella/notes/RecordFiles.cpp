#include "Corvella/notes/RecordFiles.h"

#include "TessalineUtils/UnreadableFile.h"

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
    QtConcurrent::blockingMap(indexes, [&body](std::size_t i) { body(i); });
    // The parsed forms are gone, but each pool thread's heap keeps their pages: handed back here, they do
    // not stay resident beside what the launch allocates next (a long transcript's parse is several
    // times its file).
    ::malloc_trim(0);
}

}  // namespace corvella::RecordFiles

namespace corvella::RecordFiles {

namespace {

// Whether `name` is a sync tool's conflict copy of the file named `stem` + `suffix` (".json").
bool isConflictCopyName(const QString& name, const QString& stem, const QString& suffix) {
    if (name.size() <= stem.size() + suffix.size() || !name.startsWith(stem) || !name.endsWith(suffix)) return false;
    const QStringView middle = QStringView(name).sliced(stem.size(), name.size() - stem.size() - suffix.size());
    if (middle.startsWith(u".sync-conflict-") || middle.startsWith(u"_conflict-")) return true;
    if (!middle.startsWith(u" (") || !middle.endsWith(u')')) return false;
    return middle.contains(u"conflicted copy", Qt::CaseInsensitive) || middle.startsWith(u" (SFConflict ");
}

}  // namespace

QStringList conflictCopies(const QString& path) {
    const QFileInfo info(path);
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    const QString stem = info.fileName().chopped(suffix.size());
    QStringList copies;
    // Every note's folder is listed at each full read: names only, and only a match is looked at further.
    const QString folder = info.absolutePath();
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return copies;
    while (const dirent* entry = ::readdir(dir)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!isConflictCopyName(name, stem, suffix)) continue;
        // Only regular files: a link could lead out of the library, a FIFO would hold the read.
        struct stat st {};
        const QString path = folder + u'/' + name;
        if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) copies << path;
    }
    ::closedir(dir);
    copies.sort();
    return copies;
}

bool setConflictCopyAside(const QString& copy) {
    const QFileInfo info(copy);
    const QString aside = info.dir().filePath(QStringLiteral("Merged conflict copies"));
    if (!QDir().mkpath(aside)) return false;
    QString target = aside + u'/' + info.fileName();
    for (int n = 2; QFileInfo::exists(target) || QFileInfo(target).isSymLink(); ++n)
        target = aside + u'/' + info.completeBaseName() + QStringLiteral(" %1.").arg(n) + info.suffix();
    return QFile::rename(copy, target);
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
