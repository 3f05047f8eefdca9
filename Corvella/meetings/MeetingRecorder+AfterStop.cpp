#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/notes/NoteWords.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SettingsKey.h"
#include "TessalineUtils/TimerWaits.h"

#include <QPointer>


namespace corvella::meetings {

using tessaline::SettingsKey;

namespace {

// Work that waits for a note must not act on a note that was given a new transcript meanwhile.
bool sameTranscript(const Note& a, const Note& b) {
    if (a.transcript.size() != b.transcript.size()) return false;
    for (qsizetype i = 0; i < a.transcript.size(); ++i) {
        const NoteSegment& x = a.transcript[i];
        const NoteSegment& y = b.transcript[i];
        if (x.id != y.id || x.text != y.text || x.start != y.start || x.end != y.end || x.speakerName != y.speakerName)
            return false;
    }
    return true;
}

// At least one turn of the event loop, so that the caller finishes what it is doing first.
QCoro::Task<> waitFor(tessaline::Clock& clock, tessaline::Duration wait) {
    if (wait <= tessaline::Duration::zero()) {
        auto turn = tessaline::sleepFor(std::chrono::milliseconds(0));
        co_await std::move(turn);
        co_return;
    }
    try {
        auto sleeping = clock.sleep(wait);
        co_await std::move(sleeping);
    } catch (...) {
        // A wait ended early simply ends the wait.
    }
}

}  // namespace

void MeetingRecorder::scheduleSummaryAndTasks(const Note& note, tessaline::Duration wait) {
    scheduleTasks(note, wait);

    if (!tessaline::SettingsKeys::readBool(true, SettingsKey::notesAutomaticSummary, prefs())) return;
    if (!afterStop.summarize) return;
    if (countWordsBesideLinks(note.fullText()) < 25) return;
    QSet<QUuid> due = summariesDue_;
    due.insert(note.id);
    assign(summariesDue_, due);
    auto summarizing = summarizeLater(note, wait);
    Q_UNUSED(summarizing);
}

void MeetingRecorder::scheduleTasks(const Note& note, tessaline::Duration wait) {
    if (!tessaline::SettingsKeys::readBool(true, SettingsKey::tasksFindInNewNotes, prefs())) return;
    // Memos yield tasks only when the user is not asked first; meetings always do.
    if (note.kind != NoteKind::meeting &&
        tessaline::SettingsKeys::readBool(false, SettingsKey::tasksAskBeforeAdding, prefs()))
        return;
    if (note.fullText().isEmpty()) return;
    if (!afterStop.fileTasks) return;
    if (afterStop.hasTasks && afterStop.hasTasks(note.id)) return;
    auto filing = [](QPointer<MeetingRecorder> self, QPointer<NotesLibrary> library, Note given,
                     tessaline::Duration wait, std::function<QCoro::Task<>(Note)> file) -> QCoro::Task<> {
        if (!self) co_return;
        auto waiting = waitFor(self->clock(), wait);
        co_await std::move(waiting);
        // Once the application quits, no new request starts into services about to go.
        if (!library || tessaline::QuitSequence::isQuitting()) co_return;
        const std::optional<Note> now = library->lookupNote(given.id);
        if (!now || !sameTranscript(*now, given)) co_return;
        auto running = file(*now);
        co_await std::move(running);
    };
    auto running = filing(this, deps_.env.library, note, wait, afterStop.fileTasks);
    Q_UNUSED(running);
}

QCoro::Task<> MeetingRecorder::summarizeLater(Note given, tessaline::Duration wait) {
    QPointer<MeetingRecorder> self(this);
    QPointer<NotesLibrary> library(deps_.env.library);
    auto summarize = afterStop.summarize;
    auto readIdeas = afterStop.readIdeas;
    {
        auto waiting = waitFor(clock(), wait);
        co_await std::move(waiting);
    }
    std::optional<NoteSummary> summary;
    if (library && !tessaline::QuitSequence::isQuitting()) {
        if (const std::optional<Note> now = library->lookupNote(given.id); now && sameTranscript(*now, given)) {
            try {
                auto asking = summarize(*now, library->spaces());
                summary = co_await std::move(asking);
            } catch (...) {
                // A failed summary leaves the note as it is, without a message.
            }
        }
    }
    if (summary && library) {
        if (std::optional<Note> now = library->lookupNote(given.id)) {
            now->applySummary(*summary);
            library->saveNote(*now, false);
            if (readIdeas) readIdeas(now->id);
        }
    }
    if (self) {
        QSet<QUuid> due = self->summariesDue_;
        due.remove(given.id);
        self->assign(self->summariesDue_, due);
    }
}

}  // namespace corvella::meetings
