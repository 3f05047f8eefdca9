#include "TessalineUtils/SyncConflicts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <sys/stat.h>

namespace tessaline {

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
    // A library's full read lists the folder of every record: names only, and only a match is looked at further.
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

std::optional<QString> conflictCopyOriginal(const QString& path) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString suffix = dot > 0 ? name.sliced(dot) : QString();
    for (const QStringView marker : {u".sync-conflict-", u"_conflict-", u" ("}) {
        const qsizetype at = name.indexOf(marker);
        if (at <= 0) continue;
        const QString stem = name.first(at);
        if (isConflictCopyName(name, stem, suffix)) return info.path() + u'/' + stem + suffix;
    }
    return std::nullopt;
}

QSet<QString> filesWithConflictCopies(const QString& folder) {
    QSet<QString> originals;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir) return originals;
    while (const dirent* entry = ::readdir(dir))
        if (auto original = conflictCopyOriginal(folder + u'/' + QFile::decodeName(entry->d_name))) originals << *original;
    ::closedir(dir);
    return originals;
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

}  // namespace tessaline
