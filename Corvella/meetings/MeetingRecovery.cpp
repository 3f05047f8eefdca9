#include "Corvella/meetings/MeetingRecovery.h"

#include "Corvella/capture/MeetingAudioWriter.h"
#include "Corvella/engines/EngineRouter.h"
#include "Corvella/engines/WindowedTranscriber.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/AudioFileDecoder.h"
#include "Corvella/meetings/Background.h"
#include "Corvella/meetings/MeetingCheckpointer.h"
#include "Corvella/postprocess/DictionaryEntriesInForce.h"
#include "Corvella/shell/WorkingFileLock.h"
#include "TessalineErrors/LogFormats.h"
#include "platform/audiofile/AudioFile.h"
#include "platform/media/MediaSystem.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcRecovery, "com.corvella.MeetingRecovery")

namespace corvella::MeetingRecovery {

using meetings::MeetingCheckpoint;
using meetings::MeetingCheckpointer;

namespace {

QString idText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Nothing the user wrote or kept: no body, no transcript, no attachments, no audio.
bool holdsNothingOfTheUser(const Note& note) {
    return note.body.trimmed().isEmpty() && note.transcript.isEmpty() && !note.audioFileName &&
           (!note.source || note.source->attachmentNames.isEmpty());
}

// Feeds the working file from `from` seconds on, one second at a time, windowing as it goes.
QCoro::Task<> feedWorkingFile(QString workingURL, WindowedTranscriber& transcriber, double from) {
    auto opening = runInBackground([workingURL, from] {
        auto reader = std::make_shared<platform::audiofile::PcmFileReader>(workingURL);
        reader->seek(std::int64_t(from * reader->sampleRate()));
        return reader;
    });
    std::shared_ptr<platform::audiofile::PcmFileReader> reader = co_await std::move(opening);
    const int rate = std::max(1, reader->sampleRate());
    while (reader->position() < reader->frames()) {
        auto reading = runInBackground([reader, rate] {
            std::vector<float> block(static_cast<std::size_t>(rate));
            block.resize(std::size_t(reader->read(block.data(), rate)));
            return block;
        });
        std::vector<float> block = co_await std::move(reading);
        if (block.empty()) break;
        auto appending = transcriber.append(std::move(block));
        co_await std::move(appending);
    }
}

}  // namespace

QString PutAway::name() const {
    switch (kind) {
        case Kind::attached:
            return u"attached(%1)"_qs.arg(tessaline::formatLogDuration(compress));
        case Kind::nothingToKeep:
            return u"nothingToKeep"_qs;
        case Kind::noteGone:
            return u"noteGone"_qs;
        case Kind::failed:
            return u"failed"_qs;
    }
    return {};
}

void removeWorkingFile(const QString& workingURL) {
    QFile::remove(workingURL);
    MeetingCheckpointer::remove(workingURL);
}

std::optional<double> workingFileDuration(const QString& workingURL) {
    try {
        platform::audiofile::PcmFileReader reader(workingURL);
        return reader.sampleRate() > 0 ? double(reader.frames()) / reader.sampleRate() : 0.0;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

QCoro::Task<PutAway> putAway(QString workingURL, QUuid noteID, MeetingEnvironment env) {
    QPointer<NotesLibrary> library(env.library);
    if (!library->lookupNoteIncludingTrash(noteID)) co_return PutAway{PutAway::Kind::noteGone};
    const tessaline::Duration began = env.clockRef().continuous();
    const QString folder = library->store().noteFolder(noteID);
    const bool folderExisted = QFileInfo(folder).isDir();
    QString destination;
    try {
        destination = library->store().recordingDestinationURL(noteID);
    } catch (const tessaline::Error& error) {
        qCCritical(lcRecovery, "could not put a recording away: %s", qUtf8Printable(error.message()));
        co_return PutAway{PutAway::Kind::failed};
    }
    std::optional<QString> failure;
    try {
        auto encoding = runInBackground([media = env.media, workingURL, destination] {
            MeetingAudioWriter::encodeAAC(*media, workingURL, destination);
        });
        co_await std::move(encoding);
    } catch (const std::exception& error) {
        failure = dynamic_cast<const tessaline::Error*>(&error) ? static_cast<const tessaline::Error&>(error).message()
                                                                 : QString::fromUtf8(error.what());
    }
    // The note is looked up before the empty-file case: a note that vanished during the encoding
    // must not cost the recording its working file. Deleted for good, its folder went with the file
    // being encoded in it, so the encoding's failure is that of a note that is gone.
    std::optional<Note> note = library ? library->lookupNoteIncludingTrash(noteID) : std::nullopt;
    if (note && failure) {
        qCCritical(lcRecovery, "could not put a recording away: %s", qUtf8Printable(*failure));
        co_return PutAway{PutAway::Kind::failed};
    }
    if (note && !QFileInfo::exists(destination)) {
        removeWorkingFile(workingURL);
        co_return PutAway{PutAway::Kind::nothingToKeep};
    }
    if (!note) {
        // Only what this put-away made goes: the file, and the folder when it was made here and is
        // empty again. A folder that was there holds the note's other files.
        if (!failure) QFile::remove(destination);
        if (!folderExisted) QDir().rmdir(folder);
        co_return PutAway{PutAway::Kind::noteGone};
    }
    // Read once the library is known to be there: a put-away that outlived its recorder ended above, before
    // reaching for the clock that went with it.
    const tessaline::Duration compress = env.clockRef().continuous() - began;
    note->audioFileName = QFileInfo(destination).fileName();
    library->saveNote(*note, false);
    removeWorkingFile(workingURL);
    co_return PutAway{PutAway::Kind::attached, compress};
}

void fillTranscript(Note& note, const Transcript& transcript, tessaline::Preferences& prefs) {
    QList<NoteSegment> segments;
    for (const TranscriptSegment& segment : transcript.segments) {
        NoteSegment made;
        made.text = segment.text;
        made.start = segment.start;
        made.end = segment.end;
        segments.append(std::move(made));
    }
    note.transcript = applyingDictionary(segments, prefs);
    note.dropBlankSegments();
}

QCoro::Task<Transcript> finishTranscript(WindowedTranscriber& transcriber, EngineRouter& router,
                                         LocaleLanguage language) {
    auto flushing = transcriber.flush(0);
    const std::vector<WindowedTranscriber::LostSpan> lost = co_await std::move(flushing);
    for (const WindowedTranscriber::LostSpan& span : lost)
        qCWarning(lcRecovery, "the transcript is missing %llds to %llds", (long long)span.start, (long long)span.end);
    Transcript transcript;
    transcript.segments = transcriber.segments();
    transcript.locale = router.detectLanguage(transcriber.settledText(), language);
    co_return transcript;
}

QCoro::Task<std::optional<Note>> recover(Note note, QString workingURL, MeetingEnvironment env) {
    std::unique_ptr<WorkingFileLock> lock = WorkingFileLock::make(workingURL);
    if (!lock) co_return std::nullopt;
    QPointer<NotesLibrary> library(env.library);

    const QFileInfo info(workingURL);
    if (info.exists() && info.size() <= emptyWorkingFileBytes) {
        qCInfo(lcRecovery, "an interrupted recording held no audio; removing the note it was going into");
        removeWorkingFile(workingURL);
        // The note may hold what the user typed while recording: only an empty one goes.
        const std::optional<Note> current = library->lookupNoteIncludingTrash(note.id);
        if (holdsNothingOfTheUser(current.value_or(note))) library->deletePermanently(note.id);
        co_return std::nullopt;
    }
    // A size that cannot be read is no proof of an empty file: leave everything for a later pass.
    if (!info.exists()) co_return std::nullopt;

    const std::optional<MeetingCheckpoint> checkpoint = MeetingCheckpointer::read(workingURL);
    QString code;
    if (checkpoint && checkpoint->languageCode)
        code = *checkpoint->languageCode;
    else if (note.languageCode)
        code = *note.languageCode;
    else
        code = dictationLanguageCodes(env.prefs()).first();
    const LocaleLanguage language(code);

    MeetingCheckpoint start = checkpoint.value_or(MeetingCheckpoint{});
    if (!checkpoint) start.languageCode = language.minimalIdentifier();
    auto checkpointer = std::make_shared<MeetingCheckpointer>(workingURL, start);
    WindowedTranscriber transcriber(
        env.router, language, AsrGate::Priority::background,
        [checkpointer](const std::vector<TranscriptSegment>& segments, double through) {
            checkpointer->record(segments, through);
        },
        env.gateRef());
    std::vector<TranscriptSegment> settled;
    for (const NoteSegment& segment : start.segments) settled.push_back({segment.text, segment.start, segment.end});
    transcriber.resume(settled, start.decodedThrough);
    try {
        auto feeding = feedWorkingFile(workingURL, transcriber, start.decodedThrough);
        co_await std::move(feeding);
    } catch (const std::exception& error) {
        qCCritical(lcRecovery, "could not read back a working file: %s",
                   qUtf8Printable(localizedDescription(std::current_exception())));
    }
    auto finishing = finishTranscript(transcriber, *env.router, language);
    Transcript transcript = co_await std::move(finishing);
    const std::optional<double> length = workingFileDuration(workingURL);
    checkpointer->record(transcript.segments, length.value_or(start.decodedThrough));
    if (!library) co_return std::nullopt;

    Note filled = library->lookupNoteIncludingTrash(note.id).value_or(note);
    fillTranscript(filled, transcript, env.prefs());
    filled.duration = length.value_or(0);
    filled.languageCode = transcript.locale.minimalIdentifier();
    if (hasFallbackTitle(filled)) filled.title = Note::fallbackTitle(filled.fullText(), filled.kind, filled.createdAt);
    library->saveNote(filled, false);

    auto putting = putAway(workingURL, note.id, env);
    const PutAway outcome = co_await std::move(putting);
    qCInfo(lcRecovery, "recovered %llds, decoded from %llds, %lld segments, audio %s", (long long)length.value_or(0),
           (long long)(checkpoint ? checkpoint->decodedThrough : 0), (long long)filled.transcript.size(),
           qUtf8Printable(outcome.name()));
    if (!library) co_return filled;
    co_return library->lookupNoteIncludingTrash(note.id).value_or(filled);
}

LocaleLanguage retranscriptionLanguage(const Note& note, const tessaline::Preferences& prefs) {
    return LocaleLanguage(note.languageCode.value_or(dictationLanguageCodes(prefs).first()));
}

QCoro::Task<bool> retranscribe(Note note, MeetingEnvironment env) {
    QPointer<NotesLibrary> library(env.library);
    const std::optional<QString> recording = library->recordingURL(note);
    if (!recording) co_return false;
    const LocaleLanguage language = retranscriptionLanguage(note, env.prefs());
    WindowedTranscriber transcriber(env.router, language, AsrGate::Priority::background, {}, env.gateRef());
    try {
        AudioFileDecoder::ChunkHandler handler = [&transcriber](std::vector<float> samples,
                                                                double) -> QCoro::Task<bool> {
            auto appending = transcriber.append(std::move(samples));
            co_await std::move(appending);
            co_return true;
        };
        auto decoding = AudioFileDecoder::decode(*env.media, *recording, handler);
        co_await std::move(decoding);
    } catch (...) {
        qCCritical(lcRecovery, "could not read back %s: %s", qUtf8Printable(idText(note.id)),
                   qUtf8Printable(localizedDescription(std::current_exception())));
    }
    auto finishing = finishTranscript(transcriber, *env.router, language);
    Transcript transcript = co_await std::move(finishing);
    if (transcript.segments.empty() || !library) co_return false;
    std::optional<Note> current = library->lookupNote(note.id);
    if (!current) co_return false;
    fillTranscript(*current, transcript, env.prefs());
    // Silence comes back as blank segments, which are dropped: that is still no words.
    if (current->transcript.isEmpty()) co_return false;
    current->languageCode = transcript.locale.minimalIdentifier();
    library->saveNote(*current, false);
    co_return true;
}

}  // namespace corvella::MeetingRecovery
