#include "Corvella/intents/AppIntents.h"

#include "Corvella/intents/IntentErrors.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <QFileInfo>

CORVELLA_LOG(lcAppIntents, "AppIntents")

namespace corvella {

namespace {

using Queued = std::shared_ptr<std::optional<QueuedOutcome>>;

QCoro::Task<IntentResult> performIntent(StartDictationIntent, IntentHost& host, Queued) {
    DictationControlling* dictation = host.hasDelegate() ? host.dictation() : nullptr;
    if (!dictation) throw DictationIntentError(DictationIntentErrorCode::notReady);
    const int code = dictation->toggleFromIntent();
    if (code == 3) throw DictationIntentError(DictationIntentErrorCode::notTrusted);
    if (code >= 4) throw DictationIntentError(DictationIntentErrorCode::busy);
    co_return IntentResult{};
}

QCoro::Task<IntentResult> performIntent(StartRecordingIntent, IntentHost& host, Queued) {
    MeetingRecorder* recorder = host.hasDelegate() ? host.meetingRecorder() : nullptr;
    if (!recorder) throw DictationIntentError(DictationIntentErrorCode::notReady);
    // A recording already under way (or paused, or finishing) is left as it is.
    if (recorder->phase() != MeetingRecorder::Phase::idle) co_return IntentResult{};
    auto starting = host.startRecording();
    co_await std::move(starting);
    // The recorder reports its own failure; the caller must not hear that a recording began.
    if (recorder->phase() == MeetingRecorder::Phase::idle) throw IntentRefusal(IntentRefusalCode::recordingNotStarted);
    co_return IntentResult{};
}

QCoro::Task<IntentResult> performIntent(OpenNoteIntent intent, IntentHost& host, Queued) {
    const auto present = host.hasDelegate() ? host.presentLibrary() : nullptr;
    if (!present) throw DictationIntentError(DictationIntentErrorCode::notReady);
    NotesLibrary& library = host.notesLibrary();
    auto loading = library.untilLoaded();
    co_await std::move(loading);
    const NoteEntityQuery query([&library] { return library.notes(); });
    auto finding = query.entitiesFor({intent.target});
    const QList<NoteEntity> found = co_await std::move(finding);
    if (found.isEmpty()) throw IntentRefusal(IntentRefusalCode::noSuchNote);
    present(found.first().id);
    co_return IntentResult{};
}

QCoro::Task<IntentResult> performIntent(CaptureNoteIntent intent, IntentHost& host, Queued queued) {
    const QString text = intent.text.trimmed();
    if (text.isEmpty()) throw CaptureIntentError();
    NotesLibrary& library = host.notesLibrary();
    // An empty title gets the library's fallback title, made from the text.
    const QString title = intent.title.value_or(QString()).trimmed();
    NoteSource source;
    source.kind = NoteSourceKind::memo;
    source.capturedAt = host.clock().now();

    QPointer<NotesLibrary> guard(&library);
    auto loading = library.untilLoaded();
    co_await std::move(loading);
    if (!guard) throw IntentRefusal(IntentRefusalCode::notSaved);
    const Note note = library.createCaptureNote(title, text, source, std::nullopt, {});
    const IntentResult kept{QCoreApplication::translate("CaptureNoteIntent", "Kept it in your notes."), note.title, {}};
    const auto onDisk = [file = library.store().recordFile(note.id)] { return QFileInfo::exists(file); };
    if (queued) *queued = QueuedOutcome{kept, onDisk};
    // The answer waits until the note is on disk: a failed write must not be told as kept.
    auto draining = library.drain();
    co_await std::move(draining);
    if (!guard || library.lastWriteFailed(note.id)) throw IntentRefusal(IntentRefusalCode::notSaved);
    co_return kept;
}

QCoro::Task<IntentResult> performIntent(AddTaskIntent intent, IntentHost& host, Queued queued) {
    TasksLibrary& library = host.tasksLibrary();
    const QString title = TaskItem::clipTitle(intent.title, TaskItem::titleLimit);
    if (title.isEmpty()) throw CaptureIntentError();
    TaskItem task;
    task.id = QUuid::createUuid();
    task.title = title;
    task.bucket = intent.bucket;
    task.createdAt = task.updatedAt = host.clock().now();
    library.saveTask(task, false);
    const IntentResult added{
        QCoreApplication::translate("AddTaskIntent", "Added it to %1.").arg(TaskBuckets::title(intent.bucket)),
        title,
        {}};
    // The library logs a failed write but keeps the task in memory; only the file says it was kept.
    const auto onDisk = [file = library.taskStore().recordFile(task.id)] { return QFileInfo::exists(file); };
    if (queued) *queued = QueuedOutcome{added, onDisk};
    QPointer<TasksLibrary> guard(&library);
    auto draining = library.drain();
    co_await std::move(draining);
    if (!guard || !onDisk()) {
        qCWarning(lcAppIntents) << "the new task did not reach the disk";
        throw IntentRefusal(IntentRefusalCode::notSaved);
    }
    co_return added;
}

// Every note a search finds, by `find` over the loaded library. Note titles and texts are not shown to
// whoever sits at a locked screen.
template <typename Find>
QCoro::Task<QList<NoteEntity>> searchLibrary(IntentHost& host, Find find) {
    if (host.isSessionLocked()) throw IntentRefusal(IntentRefusalCode::sessionLocked);
    NotesLibrary& library = host.notesLibrary();
    auto loading = library.untilLoaded();
    co_await std::move(loading);
    const NoteEntityQuery query([&library] { return library.notes(); });
    auto finding = find(query);
    co_return co_await std::move(finding);
}

QList<NoteEntity> newestHandedBack(QList<NoteEntity> found) {
    return found.first(std::min(found.size(), SearchNotesIntent::resultLimit));
}

QCoro::Task<IntentResult> performIntent(SearchNotesIntent intent, IntentHost& host, Queued) {
    auto searching =
        searchLibrary(host, [text = intent.query](const NoteEntityQuery& query) { return query.entitiesMatching(text); });
    const QList<NoteEntity> found = co_await std::move(searching);
    const QString dialog = AppIntents::searchDialog(found.size(), found.isEmpty() ? QString() : found.first().title);
    co_return IntentResult{dialog, std::nullopt, newestHandedBack(found)};
}

}  // namespace

namespace AppIntents {

QCoro::Task<IntentResult> perform(AppIntent intent, IntentHost& host,
                                  std::shared_ptr<std::optional<QueuedOutcome>> queued) {
    auto running =
        std::visit([&host, &queued](auto& chosen) { return performIntent(std::move(chosen), host, queued); }, intent);
    co_return co_await std::move(running);
}

QString title(const AppIntent& intent) {
    struct Titles {
        QString operator()(const StartDictationIntent&) const { return tr("Start Dictation"); }
        QString operator()(const StartRecordingIntent&) const { return tr("Start Recording"); }
        QString operator()(const OpenNoteIntent&) const { return tr("Open Note"); }
        QString operator()(const CaptureNoteIntent&) const { return tr("Capture a Note"); }
        QString operator()(const AddTaskIntent&) const { return tr("Add a To-Do"); }
        QString operator()(const SearchNotesIntent&) const { return tr("Search Notes"); }
        static QString tr(const char* text) { return QCoreApplication::translate("AppIntents", text); }
    };
    return std::visit(Titles{}, intent);
}

QString searchDialog(qsizetype total, const QString& newestTitle) {
    if (total == 0) return QCoreApplication::translate("SearchNotesIntent", "No notes mention that.");
    if (total == 1) return QCoreApplication::translate("SearchNotesIntent", "Found %1.").arg(newestTitle);
    // The whole count, even where only the newest ten are handed back.
    return QCoreApplication::translate("SearchNotesIntent", "Found %1 notes. The newest is %2.")
        .arg(QString::number(total), newestTitle);
}

QCoro::Task<QList<NoteEntity>> searchEveryWord(QString words, IntentHost& host) {
    auto searching = searchLibrary(host, [terms = NoteEntityQuery::wordsOf(words)](const NoteEntityQuery& query) {
        return query.entitiesMatchingEvery(terms);
    });
    co_return newestHandedBack(co_await std::move(searching));
}

}  // namespace AppIntents

}  // namespace corvella
