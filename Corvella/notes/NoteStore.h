#pragma once

#include "Corvella/notes/Note.h"
#include "TessalineUtils/Error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

namespace corvella {

class NoteStoreMoveError : public ErrorOf<NoteStoreMoveError, int> {
public:
    enum Case { failed, destinationUnavailable };
    static NoteStoreMoveError makeFailed(const QString& message);
    static NoteStoreMoveError makeDestinationUnavailable();

private:
    using ErrorOf::ErrorOf;
};

// The notes on disk: one folder per note in `directory`, named by the note's upper-case id, holding
// "note.json", the recording and the attachments. File names read from a note are joined only as one
// plain component that stays inside the note's folder.
struct NoteStore {
    static constexpr qint64 attachmentSizeLimit = 209715200;
    // Each note has its own folder, where sync tools leave conflict copies of its file.
    static constexpr bool oneFolderPerRecord = true;

    QString directory;
    bool resolvesConflicts = false;

    struct AttachmentMetadata {
        qint64 sizeInBytes = 0;
        QString format;
        std::optional<int> pixelWidth;
        std::optional<int> pixelHeight;
        bool operator==(const AttachmentMetadata&) const = default;
    };

    QString noteFolder(const QUuid& id) const;
    // The record file of a note: its folder's "note.json".
    QString recordFile(const QUuid& id) const;
    // A file of the note's folder by a name read from a record; none for anything but a plain name.
    std::optional<QString> fileInNote(const QUuid& id, const QString& name) const;

    std::optional<QString> audioURL(const Note& note) const;
    QStringList attachmentURLs(const Note& note) const;
    std::optional<QString> keepAttachment(const QString& sourcePath, const QUuid& noteID) const;
    void removeAttachment(const QString& name, const QUuid& noteID) const;
    // Creates the note's folder and answers its "audio.m4a"; throws when the folder cannot be made.
    QString recordingDestinationURL(const QUuid& noteID) const;

    // The notes stored: folders whose name is exactly an upper-case id (hidden entries passed over).
    QList<QUuid> recordIDs() const;
    // The note whose folder holds `path`, or none.
    std::optional<QUuid> recordID(const QString& path) const;
    // Moves the note's folder to the user's Trash.
    void deleteNoteFolder(const QUuid& id) const;

    // Moves every note folder (and other visible entry) of `source` into `destination`. An entry that
    // already exists at the destination is merged: files missing there are moved in, so a note saved
    // into the destination meanwhile keeps its audio and attachments. Answers how many entries were
    // moved or merged; throws NoteStoreMoveError when the destination cannot be created.
    static int moveNotes(const QString& source, const QString& destination);
    static QString uniqueAttachmentName(const QString& name, const QString& folder);
    static QString recordingsInProgressFolder();
    static QString newWorkingRecordingURL(const QUuid& recordingID);
    static QList<QUuid> leftoverRecordingIDs();
    static std::optional<AttachmentMetadata> attachmentMetadata(const QString& path);

    // The exact upper-case form of an id as a folder name; anything else is not a note folder.
    static std::optional<QUuid> noteIDFromFolderName(const QString& name);
};

// "<day month [year]> · <time>", the year only when not the year of `now`.
QString noteDateStamp(const QDateTime& date, const QDateTime& now);

}  // namespace corvella
