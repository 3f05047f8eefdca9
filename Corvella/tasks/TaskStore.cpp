#include "Corvella/tasks/TaskStore.h"

#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Error.h"
#include "TessalineUtils/Logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

CORVELLA_LOG(lcTaskStore, "TaskStore")

namespace corvella {

QString TaskStore::recordFile(const QUuid& id) const {
    return directory + u'/' + RecordCoders::encodeUuid(id) + QStringLiteral(".json");
}

QList<QUuid> TaskStore::recordIDs() const {
    QList<QUuid> ids;
    const QDir dir(directory);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (entry.suffix() != u"json") continue;
        // A lower-case twin of a name would be saved back under the upper-case one beside it.
        if (auto id = NoteStore::noteIDFromFolderName(entry.completeBaseName())) ids.append(*id);
    }
    return ids;
}

std::optional<QUuid> TaskStore::recordID(const QString& path) const {
    const QFileInfo info(path);
    if (info.suffix() != u"json") return std::nullopt;
    if (QDir::cleanPath(info.absolutePath()) != QDir::cleanPath(QFileInfo(directory).absoluteFilePath()))
        return std::nullopt;
    return NoteStore::noteIDFromFolderName(info.completeBaseName());
}

TaskStore::MoveOutcome TaskStore::moveRecords(const QString& destination) const {
    if (!QDir().mkpath(destination))
        throw Error(QStringLiteral("TaskStore"), 0,
                    QStringLiteral("The folder %1 could not be created.").arg(QDir::toNativeSeparators(destination)));
    MoveOutcome outcome;
    for (const QUuid& id : recordIDs()) {
        const QString source = recordFile(id);
        const QString name = QFileInfo(source).fileName();
        const QString target = destination + u'/' + name;
        if (QFileInfo::exists(target)) {
            qCWarning(lcTaskStore, "already at the destination, left behind: %s", qUtf8Printable(name));
            ++outcome.collided;
            continue;
        }
        QFile file(source);
        if (!file.copy(target)) {
            qCCritical(lcTaskStore, "could not move %s: %s", qUtf8Printable(name), qUtf8Printable(file.errorString()));
            continue;
        }
        if (!QFile::remove(source)) {
            qCCritical(lcTaskStore, "could not move %s: %s", qUtf8Printable(name), "the original could not be removed");
            continue;
        }
        ++outcome.moved;
    }
    return outcome;
}

void TaskStore::deleteRecord(const QUuid& id) const {
    QFile file(recordFile(id));
    if (!file.exists()) return;
    if (!file.remove())
        qCCritical(lcTaskStore, "could not delete task %s: %s", qUtf8Printable(RecordCoders::encodeUuid(id)),
                   qUtf8Printable(file.errorString()));
}

}  // namespace corvella
