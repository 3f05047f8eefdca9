#include "Corvella/library/NotesLibrary.h"

#include "Corvella/library/NotesLibraryLog.h"
#include "Corvella/notes/NoteAttachment.h"
#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace corvella {

namespace {

// The type database here does not know Core Audio files, which is what the recorder writes.
bool namesAudio(const QString& file) {
    const QFileInfo info(file);
    return NoteAttachment::kindForFileName(info.fileName()) == NoteAttachment::Kind::audio ||
           info.suffix().compare(u"caf", Qt::CaseInsensitive) == 0;
}

}  // namespace

Note NotesLibrary::createRecordingNote(NoteKind kind, const QString& title, const QString& body) {
    const QDateTime now = clock().now();
    Note note;
    note.id = QUuid::createUuid();
    note.kind = kind;
    note.title = title.isEmpty() ? Note::fallbackTitle(body, kind, now) : title;
    note.createdAt = now;
    note.updatedAt = now;
    note.body = body;
    note.captureState = CaptureState::filed;
    saveNote(note, false);
    return note;
}

QCoro::Task<NotesLibrary::FiledRecording> NotesLibrary::fileRecording(Note given, QList<NoteSegment> transcript,
                                                                      std::optional<QString> audioFile,
                                                                      std::optional<double> duration) {
    QPointer<NotesLibrary> self(this);
    std::optional<Note> note = lookupNote(given.id);
    if (!note) co_return FiledRecording{given, std::nullopt};

    double offset = note->duration ? *note->duration : (note->transcript.isEmpty() ? 0 : note->transcript.last().end);
    std::optional<double> newDuration;
    if (duration) newDuration = offset + *duration;
    std::optional<QString> fileName = note->audioFileName;
    std::optional<QString> replaced;

    if (audioFile && namesAudio(*audioFile)) {
        if (std::optional<QString> existing = recordingURL(*note)) {
            QStringList inputs;
            inputs << *existing << *audioFile;
            auto joining = joinRecordings(inputs, note->id);
            std::optional<JoinedRecording> joined = co_await std::move(joining);
            if (!self) co_return FiledRecording{given, std::nullopt};
            if (joined) {
                fileName = joined->fileName;
                if (joined->offsets.size() > 1) offset = joined->offsets[1];
                newDuration = joined->length;
                replaced = note->audioFileName;
            }
        } else {
            fileName = keepRecording(*audioFile, note->id);
        }
    }

    note = lookupNote(given.id);  // the join may have waited: apply to the note as it is now
    if (!note) co_return FiledRecording{given, std::nullopt};
    for (NoteSegment segment : transcript) {
        segment.start += offset;
        segment.end += offset;
        note->transcript.append(segment);
    }
    note->dropBlankSegments();
    note->audioFileName = fileName;
    if (newDuration) note->duration = newDuration;
    saveNote(*note, true);
    co_return FiledRecording{lookupNote(note->id).value_or(*note), replaced};
}

std::optional<QString> NotesLibrary::keepRecording(const QString& audioFile, const QUuid& noteID) {
    const QString folder = noteFolder(noteID);
    if (!tessaline::Paths::makePrivateFolder(folder)) {
        qCCritical(notesLibraryLog, "could not keep the recording: %s",
                   qUtf8Printable(tr("The folder of the note could not be created.")));
        return std::nullopt;
    }
    const QString suffix = QFileInfo(audioFile).suffix();
    QString name = suffix.isEmpty() ? QStringLiteral("audio.m4a") : QStringLiteral("audio.") + suffix;
    // An attachment that happens to carry this name is the user's file, not an older recording.
    if (std::optional<Note> note = lookupNoteIncludingTrash(noteID))
        if (note->source && note->source->attachmentNames.contains(name))
            name = NoteStore::uniqueAttachmentName(name, folder);

    // Copied aside first, so a failed copy leaves any earlier file of that name untouched.
    QTemporaryFile aside(folder + QStringLiteral("/.recording-XXXXXX"));
    QFile source(audioFile);
    bool copied = aside.open() && source.open(QIODevice::ReadOnly);
    while (copied && !source.atEnd()) {
        const QByteArray chunk = source.read(1 << 20);
        copied = !chunk.isEmpty() && aside.write(chunk) == chunk.size();
    }
    copied = copied && aside.flush();
    const QString destination = folder + u'/' + name;
    if (copied &&
        std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(destination).constData()) == 0) {
        aside.setAutoRemove(false);
        QFile::setPermissions(destination, QFile::ReadOwner | QFile::WriteOwner);
        return name;
    }
    const QString reason = source.error() != QFile::NoError ? source.errorString() : aside.errorString();
    qCCritical(notesLibraryLog, "could not keep the recording: %s", qUtf8Printable(reason));
    return std::nullopt;
}

QCoro::Task<std::optional<NotesLibrary::JoinedRecording>> NotesLibrary::joinRecordings(QStringList inputs,
                                                                                       QUuid noteID) {
    const QString folder = noteFolder(noteID);
    const QString name = NoteStore::uniqueAttachmentName(QStringLiteral("audio.m4a"), folder);
    AudioJoin* join = services_.audioJoin;
    try {
        const QString destination = folder + u'/' + name;
        auto joining = join->join(inputs, destination);
        AudioJoinResult result = co_await std::move(joining);
        co_return JoinedRecording{name, result.offsets, result.length};
    } catch (const Error& error) {
        qCCritical(notesLibraryLog, "could not join a follow-up: %s", qUtf8Printable(error.message()));
    } catch (const std::exception& error) {
        qCCritical(notesLibraryLog, "could not join a follow-up: %s", error.what());
    }
    co_return std::nullopt;
}

void NotesLibrary::removeReplacedRecording(const QString& fileName, const QUuid& noteID, tessaline::Duration delay) {
    auto run = [](QPointer<NotesLibrary> self, QString fileName, QUuid noteID,
                  tessaline::Duration delay) -> QCoro::Task<> {
        if (delay > tessaline::Duration::zero()) {
            try {
                auto sleeping = self->clock().sleep(delay);
                co_await std::move(sleeping);
            } catch (...) {
                // A cancelled or failed wait simply ends the wait.
            }
        }
        if (!self) co_return;
        std::optional<Note> note = self->lookupNoteIncludingTrash(noteID);
        if (!note) co_return;
        if (note->audioFileName == fileName) co_return;
        if (note->source && note->source->attachmentNames.contains(fileName)) co_return;
        self->store_.removeAttachment(fileName, noteID);
    };
    run(QPointer<NotesLibrary>(this), fileName, noteID, delay);
}

QList<NotesLibrary::LeftoverRecording> NotesLibrary::leftoverRecordings() {
    QList<LeftoverRecording> found;
    for (const QUuid& id : NoteStore::leftoverRecordingIDs())
        if (auto leftover = leftoverRecording(id)) found.append(*leftover);
    return found;
}

std::optional<NotesLibrary::LeftoverRecording> NotesLibrary::leftoverRecording(const QUuid& id) {
    const QString working = NoteStore::recordingsInProgressFolder() + u'/' +
                            id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".caf");
    if (std::optional<Note> held = lookupNoteIncludingTrash(id)) return LeftoverRecording{*held, working};
    const RecordRead<Note> read =
        RecordFiles::read<Note>(store_.directory, store_.recordFile(id), [](const QJsonValue& value) {
            if (!value.isObject()) throw RecordDecodingError(QStringLiteral("expected a JSON object"));
            return Note::fromJson(value.toObject());
        });
    if (read.kind == RecordRead<Note>::Kind::found) return LeftoverRecording{*read.record, working};
    if (read.kind == RecordRead<Note>::Kind::missing)
        return LeftoverRecording{recreateMissingRecordingNote(id, working), working};
    return std::nullopt;  // not readable now: a later pass tries again
}

Note NotesLibrary::recreateMissingRecordingNote(const QUuid& id, const QString& workingFile) {
    const std::optional<MeetingCheckpoint> checkpoint = services_.checkpointer->read(workingFile);
    QDateTime start;
    if (checkpoint && checkpoint->createdAt) {
        start = *checkpoint->createdAt;
    } else {
        const QDateTime born = QFileInfo(workingFile).birthTime();
        start = born.isValid() ? born.toUTC() : clock().now();
    }
    Note note;
    note.id = id;
    note.kind = checkpoint && checkpoint->kind ? *checkpoint->kind : NoteKind::memo;
    note.title = checkpoint && checkpoint->title ? *checkpoint->title : QString();
    if (checkpoint) note.languageCode = checkpoint->languageCode;
    note.createdAt = start;
    note.updatedAt = start;
    note.captureState = CaptureState::filed;
    saveNote(note, false);
    qCInfo(notesLibraryLog, "a recording's note was missing; made it again as %s",
           qUtf8Printable(id.toString(QUuid::WithoutBraces).toUpper()));
    return lookupNoteIncludingTrash(id).value_or(note);
}

}  // namespace corvella
