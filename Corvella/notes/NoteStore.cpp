#include "Corvella/notes/NoteStore.h"

#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/notes/NoteAttachment.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <limits>

CORVELLA_LOG(lcNoteStore, "NoteStore")

namespace corvella {

NoteStoreMoveError NoteStoreMoveError::makeFailed(const QString& message) {
    return NoteStoreMoveError(QStringLiteral("NoteStore.MoveError"), failed,
                              QCoreApplication::translate("NoteStore", "Your notes could not be moved: ") + message);
}

NoteStoreMoveError NoteStoreMoveError::makeDestinationUnavailable() {
    return NoteStoreMoveError(
        QStringLiteral("NoteStore.MoveError"), destinationUnavailable,
        QCoreApplication::translate("NoteStore", "No synced folder is set up, so there is nowhere to put your notes."));
}

namespace {

QString plainPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// Moves a file or folder, across file systems too. Answers an error text on failure.
std::optional<QString> moveEntry(const QString& from, const QString& to) {
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0) return std::nullopt;
    if (errno != EXDEV) return QString::fromLocal8Bit(strerror(errno));
    const QFileInfo info(from);
    if (info.isDir() && !info.isSymLink()) {
        if (!QDir().mkpath(to)) return QStringLiteral("cannot create %1").arg(to);
        QDir dir(from);
        for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
            if (auto error = moveEntry(from + u'/' + name, to + u'/' + name)) return error;
        if (!QDir().rmdir(from)) return QStringLiteral("cannot remove %1").arg(from);
        return std::nullopt;
    }
    // Across file systems only regular files are copied: a FIFO would hold the move for good, a link to a
    // device would never end, and a link is no note's own file.
    if (info.isSymLink() || !info.isFile()) return QStringLiteral("not a regular file: %1").arg(from);
    QFile::remove(to + QStringLiteral(".moving"));
    if (!QFile::copy(from, to + QStringLiteral(".moving"))) return QStringLiteral("cannot copy %1").arg(from);
    if (std::rename(QFile::encodeName(to + QStringLiteral(".moving")).constData(), QFile::encodeName(to).constData()) !=
        0)
        return QString::fromLocal8Bit(strerror(errno));
    if (!QFile::remove(from)) return QStringLiteral("cannot remove %1").arg(from);
    return std::nullopt;
}

// Moves into `to` what `from` holds and `to` lacks; what both hold stays where it is. Answers whether
// `from` is empty afterwards (it is then removed).
bool mergeFolder(const QString& from, const QString& to) {
    QDir dir(from);
    for (const QString& name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString src = from + u'/' + name, dst = to + u'/' + name;
        const QFileInfo target(dst);
        if (!target.exists() && !target.isSymLink()) {
            if (auto error = moveEntry(src, dst))
                qCCritical(lcNoteStore, "could not move %s: %s", qUtf8Printable(name), qUtf8Printable(*error));
        } else if (target.isDir() && QFileInfo(src).isDir()) {
            mergeFolder(src, dst);
        }
    }
    return QDir().rmdir(from);
}

}  // namespace

std::optional<QUuid> NoteStore::noteIDFromFolderName(const QString& name) {
    const auto id = RecordCoders::decodeUuid(name);
    if (!id || RecordCoders::encodeUuid(*id) != name) return std::nullopt;
    return id;
}

QString NoteStore::noteFolder(const QUuid& id) const {
    return directory + u'/' + RecordCoders::encodeUuid(id);
}

QString NoteStore::recordFile(const QUuid& id) const {
    return noteFolder(id) + QStringLiteral("/note.json");
}

std::optional<QString> NoteStore::fileInNote(const QUuid& id, const QString& name) const {
    return tessaline::Paths::joinInside(noteFolder(id), name);
}

std::optional<QString> NoteStore::audioURL(const Note& note) const {
    if (!note.audioFileName) return std::nullopt;
    return fileInNote(note.id, *note.audioFileName);
}

QStringList NoteStore::attachmentURLs(const Note& note) const {
    QStringList out;
    if (!note.source) return out;
    for (const QString& name : note.source->attachmentNames) {
        const auto path = fileInNote(note.id, name);
        if (path && QFileInfo(*path).isFile()) out.append(*path);
    }
    return out;
}

std::optional<QString> NoteStore::keepAttachment(const QString& sourcePath, const QUuid& noteID) const {
    const QString folder = noteFolder(noteID);
    const QFileInfo source(sourcePath);
    if (!source.exists()) {
        qCCritical(lcNoteStore, "could not keep an attachment: %s", "the file does not exist");
        return std::nullopt;
    }
    // A FIFO or device would hold the copy for good, or never end.
    if (!source.isFile()) {
        qCCritical(lcNoteStore, "could not keep an attachment: %s", "not a regular file");
        return std::nullopt;
    }
    if (source.size() > attachmentSizeLimit) {
        qCCritical(lcNoteStore, "attachment exceeds the size limit: %s", qUtf8Printable(source.fileName()));
        return std::nullopt;
    }
    if (!QDir().mkpath(folder)) {
        qCCritical(lcNoteStore, "could not keep an attachment: %s", "the note's folder cannot be created");
        return std::nullopt;
    }
    const QString name = uniqueAttachmentName(source.fileName(), folder);
    const auto destination = tessaline::Paths::joinInside(folder, name);
    if (!destination || !QFile::copy(sourcePath, *destination)) {
        qCCritical(lcNoteStore, "could not keep an attachment: %s", "the copy failed");
        return std::nullopt;
    }
    return name;
}

void NoteStore::removeAttachment(const QString& name, const QUuid& noteID) const {
    // "." is refused with the other special names: it would name the note's folder itself.
    if (!tessaline::Paths::isPlainComponent(name) || name == u"note.json") return;
    const auto path = fileInNote(noteID, name);
    if (!path) return;
    const QFileInfo info(*path);
    if (!info.exists() && !info.isSymLink()) return;
    if (info.isDir() && !info.isSymLink()) return;
    if (!QFile::remove(*path))
        qCCritical(lcNoteStore, "could not remove an attachment: %s", "the file cannot be removed");
}

QString NoteStore::recordingDestinationURL(const QUuid& noteID) const {
    const QString folder = noteFolder(noteID);
    if (!QDir().mkpath(folder))
        throw Error(QStringLiteral("NoteStore"), 1, QStringLiteral("cannot create %1").arg(folder));
    return folder + QStringLiteral("/audio.m4a");
}

QList<QUuid> NoteStore::recordIDs() const {
    QList<QUuid> out;
    const QStringList names = QDir(directory).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    out.reserve(names.size());
    for (const QString& name : names)
        if (auto id = noteIDFromFolderName(name)) out.append(*id);
    return out;
}

std::optional<QUuid> NoteStore::recordID(const QString& path) const {
    const QStringList base = plainPath(directory).split(u'/', Qt::SkipEmptyParts);
    const QStringList parts = plainPath(path).split(u'/', Qt::SkipEmptyParts);
    if (parts.size() <= base.size()) return std::nullopt;
    for (qsizetype i = 0; i < base.size(); ++i)
        if (parts[i] != base[i]) return std::nullopt;
    return noteIDFromFolderName(parts[base.size()]);
}

void NoteStore::deleteNoteFolder(const QUuid& id) const {
    const QString folder = noteFolder(id);
    if (!QFileInfo::exists(folder)) return;
    // Without the data folder Qt looks for a Trash at the top of the mount instead of the user's own.
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    if (!QFile::moveToTrash(folder))
        qCCritical(lcNoteStore, "could not delete note %s: %s", qUtf8Printable(RecordCoders::encodeUuid(id)),
                   "it could not be moved to the Trash");
}

int NoteStore::moveNotes(const QString& source, const QString& destination) {
    if (!QDir().mkpath(destination))
        throw NoteStoreMoveError::makeFailed(QStringLiteral("the folder %1 cannot be created").arg(destination));
    int moved = 0;
    const QStringList names = QDir(source).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : names) {
        const QString from = source + u'/' + name, to = destination + u'/' + name;
        const QFileInfo target(to);
        if (target.exists() || target.isSymLink()) {
            // A note saved into the new place while the move ran: bring its other files along.
            if (target.isDir() && QFileInfo(from).isDir() && mergeFolder(from, to)) ++moved;
            continue;
        }
        if (auto error = moveEntry(from, to)) {
            qCCritical(lcNoteStore, "could not move %s: %s", qUtf8Printable(name), qUtf8Printable(*error));
            continue;
        }
        ++moved;
    }
    return moved;
}

QString NoteStore::uniqueAttachmentName(const QString& name, const QString& folder) {
    const QString plain = name.isEmpty() ? QStringLiteral("attachment") : name;
    const qsizetype dot = plain.lastIndexOf(u'.');
    const bool hasExtension = dot > 0 && dot + 1 < plain.size();
    const QString base = hasExtension ? plain.left(dot) : plain;
    const QString extension = hasExtension ? plain.mid(dot + 1) : QString();
    // "note.json" is the note's record: a save would replace an attachment of that name, even before the
    // record file exists.
    const auto taken = [&](const QString& candidate) {
        return candidate == u"note.json" || QFileInfo::exists(folder + u'/' + candidate) ||
               QFileInfo(folder + u'/' + candidate).isSymLink();
    };
    QString candidate = plain;
    for (int counter = 2; taken(candidate); ++counter)
        candidate = base + u'-' + QString::number(counter) + (hasExtension ? u'.' + extension : QString());
    return candidate;
}

QString NoteStore::recordingsInProgressFolder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Recordings in progress");
}

QString NoteStore::newWorkingRecordingURL(const QUuid& recordingID) {
    const QString folder = recordingsInProgressFolder();
    if (!tessaline::Paths::makePrivateFolder(folder))
        throw Error(QStringLiteral("NoteStore"), 2, QStringLiteral("cannot create %1").arg(folder));
    return folder + u'/' + RecordCoders::encodeUuid(recordingID) + QStringLiteral(".caf");
}

QList<QUuid> NoteStore::leftoverRecordingIDs() {
    QList<QUuid> out;
    const QString folder = recordingsInProgressFolder();
    for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::NoDotAndDotDot)) {
        if (!name.endsWith(QLatin1StringView(".caf"))) continue;
        const auto id = RecordCoders::decodeUuid(name.chopped(4));
        if (!id) continue;
        // Only a regular file inside the folder is a recording; a FIFO or device is never waited on.
        const auto opened = tessaline::openFileInside(folder, folder + u'/' + name, std::numeric_limits<qint64>::max());
        if (!opened) {
            if (opened.error().kind == tessaline::FileReadError::Kind::damaged)
                qCWarning(lcNoteStore, "passed over %s: %s", qUtf8Printable(name),
                          qUtf8Printable(opened.error().message));
            continue;
        }
        const int fd = *opened;
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0) {
            ::flock(fd, LOCK_UN);
        } else if (errno == EWOULDBLOCK) {
            ::close(fd);
            continue;  // a running recording still writes it
        }
        ::close(fd);
        out.append(*id);
    }
    return out;
}

std::optional<NoteStore::AttachmentMetadata> NoteStore::attachmentMetadata(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return std::nullopt;
    AttachmentMetadata meta;
    meta.sizeInBytes = info.size();
    static const QMimeDatabase db;
    const QMimeType type = db.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    meta.format = type.isValid() && !type.isDefault() ? type.name() : info.suffix();
    if (isImageFileName(info.fileName())) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (size.isValid()) {
            meta.pixelWidth = size.width();
            meta.pixelHeight = size.height();
        }
    }
    return meta;
}

QString noteDateStamp(const QDateTime& date, const QDateTime& now) {
    const bool sameYear = date.toLocalTime().date().year() == now.toLocalTime().date().year();
    return LocalizedDates::withSkeleton(date, sameYear ? QStringLiteral("dMMM") : QStringLiteral("dMMMy")) +
           QStringLiteral(" \u00B7 ") + LocalizedDates::clockTime(date);
}

}  // namespace corvella
