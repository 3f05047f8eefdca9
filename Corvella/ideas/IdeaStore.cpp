#include "Corvella/ideas/IdeaStore.h"

#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Error.h"
#include "TessalineUtils/Logging.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

CORVELLA_LOG(lcIdeaStore, "IdeaStore")

namespace corvella {

IdeaStore IdeaStore::at(const QString& root, bool resolvesConflicts) {
    return {root + QStringLiteral("/Ideas"), resolvesConflicts};
}

QString IdeaStore::recordFile(const QUuid& id) const {
    return directory + u'/' + RecordCoders::encodeUuid(id) + QStringLiteral(".json");
}

QList<QUuid> IdeaStore::recordIDs() const {
    QList<QUuid> ids;
    for (const QFileInfo& entry : QDir(directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        if (entry.suffix() != u"json") continue;
        // A lower-case name reads as an id too, but the idea would be saved beside it under the upper-case one.
        if (auto id = NoteStore::noteIDFromFolderName(entry.completeBaseName())) ids.append(*id);
    }
    return ids;
}

std::optional<QUuid> IdeaStore::recordID(const QString& path) const {
    const QFileInfo info(path);
    if (info.suffix() != u"json") return std::nullopt;
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(directory).absoluteFilePath()))
        return std::nullopt;
    return NoteStore::noteIDFromFolderName(info.completeBaseName());
}

void IdeaStore::deleteRecord(const QUuid& id) const {
    QFile file(recordFile(id));
    if (!file.exists()) return;
    if (!file.remove())
        qCCritical(lcIdeaStore, "could not delete idea %s: %s", qUtf8Printable(RecordCoders::encodeUuid(id)),
                   qUtf8Printable(file.errorString()));
}

IdeaStore::MoveOutcome IdeaStore::moveFolder(const QString& destination) const {
    if (!QDir().mkpath(destination))
        throw Error(QStringLiteral("IdeaStore"), 0,
                    QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(destination)));
    MoveOutcome outcome;
    const QDir from(directory);
    QDirIterator it(directory, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString source = it.next();
        const QString relative = from.relativeFilePath(source);
        const QString target = destination + u'/' + relative;
        if (QFileInfo::exists(target)) {
            qCWarning(lcIdeaStore, "already at the destination, left behind: %s", qUtf8Printable(relative));
            ++outcome.collided;
            continue;
        }
        QFile file(source);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !file.copy(target)) {
            qCCritical(lcIdeaStore, "could not move %s: %s", qUtf8Printable(relative),
                       qUtf8Printable(file.errorString()));
            continue;
        }
        if (!QFile::remove(source)) {
            qCCritical(lcIdeaStore, "could not move %s: %s", qUtf8Printable(relative),
                       "the original could not be removed");
            continue;
        }
        if (recordID(source)) ++outcome.moved;
    }
    return outcome;
}

}  // namespace corvella
