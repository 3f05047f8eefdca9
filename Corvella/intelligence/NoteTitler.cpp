#include "Corvella/intelligence/NoteTitler.h"

#include "Corvella/intelligence/SummaryTexts.h"
#include "Corvella/notes/NoteSource.h"
#include "Corvella/notes/NoteWords.h"
#include "TessalineUtils/Logging.h"

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcNoteTitler)
CORVELLA_LOG(lcNoteTitler, "NoteTitler")

namespace corvella {

namespace {

QString titlerIdText(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

bool isBlankExceptLineBreaks(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029);
    });
}

}  // namespace

NoteTitler::NoteTitler(Dependencies deps, QObject* parent) : QObject(parent), deps_(std::move(deps)) {
    if (!deps_.clock) deps_.clock = &tessaline::Clock::system();
    if (recorderExists() && deps_.recorder.summariesDue) lastDue_ = deps_.recorder.summariesDue();
    schedule();
}

bool NoteTitler::recorderExists() const {
    return deps_.recorder.exists && deps_.recorder.exists();
}

void NoteTitler::libraryChanged() {
    schedule();
}

void NoteTitler::sendingChanged() {
    schedule();
}

void NoteTitler::recorderChanged() {
    // The recorder reports every field; a phase or meter change alone must not wake the titler.
    const std::optional<QSet<QUuid>> due =
        recorderExists() && deps_.recorder.summariesDue ? std::optional(deps_.recorder.summariesDue()) : std::nullopt;
    if (due == lastDue_) return;
    lastDue_ = due;
    schedule();
}

void NoteTitler::schedule() {
    debounce_.cancel();
    QPointer<NoteTitler> self(this);
    debounce_ = deps_.clock->schedule(debounce, &debounceContext_, [self] {
        if (!self) return;
        // A run of its own: a later change cancels the wait, never a run under way.
        auto running = self->run();
        Q_UNUSED(running);
    });
}

QCoro::Task<> NoteTitler::run() {
    if (isRunning_) {
        needsAnotherPass_ = true;
        co_return;
    }
    QPointer<NoteTitler> self(this);
    isRunning_ = true;
    needsAnotherPass_ = false;
    {
        auto pass = titlePass();
        co_await std::move(pass);
    }
    while (self && self->needsAnotherPass_) {
        self->needsAnotherPass_ = false;
        auto pass = self->titlePass();
        co_await std::move(pass);
    }
    if (self) self->isRunning_ = false;
}

void NoteTitler::dropAddressedSummaries() {
    QList<QUuid> addressing;
    {
        // Read through a const list, and let go before saving: a loop over the returned copy itself
        // would detach it, and a list still held would make each save copy the library's; every note, each.
        const QList<Note> notes = deps_.library.notes();
        for (const Note& note : notes)
            // Only a sure sign: a stored summary is the user's once written.
            if (note.summary && refusalSignal(note.summary->overview) == RefusalSignal::strong) addressing.append(note.id);
    }
    for (const QUuid& id : addressing) {
        std::optional<Note> current = deps_.library.lookupNote(id);
        if (!current) continue;
        qCInfo(lcNoteTitler, "dropped a summary that addressed the user on %s", qUtf8Printable(titlerIdText(id)));
        current->summary.reset();
        deps_.library.saveWithoutStamp(*current);
    }
}

QCoro::Task<> NoteTitler::titlePass() {
    QPointer<NoteTitler> self(this);
    ++passesRun_;
    if (recorderExists() && deps_.recorder.isIdle && !deps_.recorder.isIdle()) co_return;
    dropAddressedSummaries();
    // Every request would be refused before it left: none is made, and no note is marked tried, so
    // turning sending on finds them all again.
    if (deps_.maySend && !deps_.maySend()) {
        qCInfo(lcNoteTitler, "titling paused: sending summaries is off");
        co_return;
    }

    QList<Note> candidates;
    {
        // Let go before the pass waits, as above.
        const QList<Note> notes = deps_.library.notes();
        for (const Note& note : notes)
            if (!attempted_.contains(note.id) && (needsTitle(note) || needsMissedSummary(note))) candidates.append(note);
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Note& a, const Note& b) { return a.createdAt > b.createdAt; });

    for (const Note& candidate : candidates) {
        if (!self) co_return;
        if (recorderExists() && deps_.recorder.summariesDue && deps_.recorder.summariesDue().contains(candidate.id))
            continue;
        if (needsMissedSummary(candidate)) {
            attempted_.insert(candidate.id);
            auto writing = writeMissedSummary(candidate);
            const bool stored = co_await std::move(writing);
            if (!self) co_return;
            if (stored) continue;
            const Note again = deps_.library.lookupNote(candidate.id).value_or(candidate);
            if (!needsTitle(again)) continue;
        }
        NoteIntelligence* intelligence = deps_.intelligence;
        if (!intelligence) co_return;
        auto asking = intelligence->title(noteForTitling(candidate));
        const NoteIntelligence::Result<QString> title = co_await std::move(asking);
        if (!self) co_return;
        if (!title) {
            if (title.error().isAboutTheNote()) {
                attempted_.insert(candidate.id);
                continue;
            }
            // Offline, too slow or not allowed: the note stays unmarked for the next pass.
            qCInfo(lcNoteTitler, "titling paused: %s", qUtf8Printable(title.error().caseName()));
            co_return;
        }
        attempted_.insert(candidate.id);
        if (title->isEmpty()) continue;
        std::optional<Note> current = deps_.library.lookupNote(candidate.id);
        // The user may have typed a title of their own while the request was out.
        if (!current || !current->isPlaceholderTitle()) continue;
        current->title = deps_.replaceWords ? deps_.replaceWords(*title) : *title;
        deps_.library.saveWithoutStamp(*current);
    }
}

bool NoteTitler::needsTitle(const Note& note) const {
    if (!note.isPlaceholderTitle()) return false;
    const QString text = noteForTitling(note).fullText().trimmed();
    if (text.isEmpty()) return false;
    if (isBlankExceptLineBreaks(note.title)) return true;
    // The library's own fallback title; the placeholder rule already keeps "Meeting with Anna" out.
    if (note.title.startsWith(displayName(note.kind))) return true;
    return graphemeCount(text) > 68;
}

bool NoteTitler::needsMissedSummary(const Note& note) const {
    if (!recorderExists()) return false;
    if (note.kind != NoteKind::meeting && !note.audioFileName && note.transcript.isEmpty()) return false;
    if (note.summary) return false;
    if (deps_.recorder.summariesDue && deps_.recorder.summariesDue().contains(note.id)) return false;
    if (note.createdAt <= deps_.clock->now().addSecs(-missedSummaryWindow.count())) return false;
    if (deps_.automaticSummaries && !deps_.automaticSummaries()) return false;
    return countWordsBesideLinks(note.fullText()) > 24;
}

Note NoteTitler::noteForTitling(const Note& note) {
    if (!note.fullText().trimmed().isEmpty()) return note;
    if (!note.source || !note.source->extractedText || note.source->extractedText->isEmpty()) return note;
    Note copy = note;
    copy.body = *note.source->extractedText;
    return copy;
}

QCoro::Task<bool> NoteTitler::writeMissedSummary(Note note) {
    QPointer<NoteTitler> self(this);
    const Recorder recorder = deps_.recorder;
    if (recorder.setSummaryDue) recorder.setSummaryDue(note.id, true);
    bool stored = false;
    if (NoteIntelligence* intelligence = deps_.intelligence) {
        auto asking = intelligence->summarize(note, deps_.library.spaces());
        const NoteIntelligence::Result<NoteSummary> summary = co_await std::move(asking);
        if (self) {
            if (!summary) {
                qCCritical(lcNoteTitler, "missed summary failed again for %s: %s",
                           qUtf8Printable(titlerIdText(note.id)), qUtf8Printable(summary.error().caseName()));
            } else if (std::optional<Note> current = deps_.library.lookupNote(note.id)) {
                current->applySummary(*summary);
                deps_.library.saveWithoutStamp(*current);
                if (deps_.readIdeas) deps_.readIdeas(note.id);
                stored = true;
            }
        }
    }
    if (recorder.setSummaryDue) recorder.setSummaryDue(note.id, false);
    co_return stored;
}

}  // namespace corvella

#include "moc_NoteTitler.cpp"
