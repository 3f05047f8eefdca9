#include "Corvella/meetings/FollowUpAudioRepair.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/NotesLibraryLog.h"
#include "Corvella/meetings/AudioFileTypes.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace corvella::FollowUpAudioRepair {

QStringList audioAttachments(const Note& note) {
    QStringList out;
    if (!note.source) return out;
    for (const QString& name : note.source->attachmentNames) {
        const QFileInfo info(name);
        if (info.completeBaseName().startsWith(u"audio"_qs) && AudioFileTypes::conformsToAudio(info.suffix()))
            out.append(name);
    }
    return out;
}

QCoro::Task<bool> repair(Note note, NotesLibrary& given) {
    QPointer<NotesLibrary> library(&given);
    QStringList names;
    if (note.audioFileName) names.append(*note.audioFileName);
    const QStringList attachments = audioAttachments(note);
    names.append(attachments);

    // Names come from note.json: each must be a plain name of a file inside the note's folder.
    QStringList files;
    for (const QString& name : names) {
        const std::optional<QString> path = library->store().fileInNote(note.id, name);
        if (!path || !QFileInfo(*path).isFile()) co_return false;
        files.append(*path);
    }

    auto joining = library->joinRecordings(files, note.id);
    const std::optional<NotesLibrary::JoinedRecording> joined = co_await std::move(joining);
    if (!library || !joined) co_return false;

    std::optional<Note> current = library->lookupNote(note.id);
    if (!current) co_return false;
    const std::optional<QStringList> before = note.source ? std::optional(note.source->attachmentNames) : std::nullopt;
    const std::optional<QStringList> now =
        current->source ? std::optional(current->source->attachmentNames) : std::nullopt;
    if (current->audioFileName != note.audioFileName || before != now) co_return false;

    current->audioFileName = joined->fileName;
    if (current->source)
        for (const QString& name : names) current->source->attachmentNames.removeAll(name);
    current->duration = joined->length;
    library->saveNote(*current, false);

    for (const QString& file : files) QFile::remove(file);
    qCInfo(notesLibraryLog, "joined %lld recordings into one for %s", (long long)files.size(),
           qUtf8Printable(note.id.toString(QUuid::WithoutBraces).toUpper()));
    co_return true;
}

QCoro::Task<int> run(NotesLibrary& given) {
    QPointer<NotesLibrary> library(&given);
    const QList<Note> notes = library->notes();
    int repaired = 0;
    for (const Note& note : notes) {
        if (!library) break;
        if (audioAttachments(note).isEmpty()) continue;
        auto repairing = repair(note, *library);
        if (co_await std::move(repairing)) ++repaired;
    }
    co_return repaired;
}

}  // namespace corvella::FollowUpAudioRepair
