// The launch's restore of typing kept from before a sudden end: 3,000 drafts put back into their notes, a
// 100 MB draft typed over a short note, and 20,000 drafts of notes the library no longer holds; Done on a
// note of 50 million characters, a change from elsewhere meeting typing in it (and Done right after),
// leaving it while its draft is written, opening it with typing kept, and typing in it. Reports the
// interface thread's longest stall while the restore runs (what a key or a capture would wait), the time
// until its last write is on disk, and the load average it ran beside; checks that every word is back
// exactly once.
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/reader/KeptTyping.h"
#include "Corvella/reader/NoteDraftKeeper.h"
#include "Corvella/reader/NoteReaderModel.h"
#include "TessalineUtils/Preferences.h"
#include "bench/GuiBenchMain.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <unistd.h>
#include <cstdlib>

using namespace corvella;

namespace {

struct Library {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.ini")};
    QString notesFolder() const { return dir.path() + QStringLiteral("/Notes"); }
    QString fileOf(const QUuid& id) const {
        return notesFolder() + u'/' + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/note.json");
    }
    Note add(const QString& body) const {
        Note note;
        note.title = QStringLiteral("Plan");
        note.body = body;
        note.createdAt = note.updatedAt = QDateTime(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        QDir().mkpath(QFileInfo(fileOf(note.id)).absolutePath());
        QFile file(fileOf(note.id));
        file.open(QIODevice::WriteOnly);
        file.write(RecordCoders::encode(toJson(note)));
        return note;
    }
    std::optional<Note> onDisk(const QUuid& id) const {
        QFile file(fileOf(id));
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return Note::fromJson(RecordCoders::decodeObject(file.readAll()));
    }
    std::unique_ptr<NotesLibrary> open() {
        return std::make_unique<NotesLibrary>(NoteStore{notesFolder(), false}, NotesLocation::local,
                                              NotesLibrary::Environment{nullptr, &prefs, {}});
    }
};

void putDraft(const QUuid& id, const QString& base, const QString& text) {
    QDir().mkpath(NoteDraftKeeper::folder());
    QFile file(NoteDraftKeeper::draftFile(id));
    file.open(QIODevice::WriteOnly);
    file.write(encodeKeptTyping(KeptTyping{{base, text}, {}, {}, {}}));
}

struct RestoreFigures {
    double longestStallMs = 0;  // the longest gap between two turns of a 1 ms timer on the interface thread
    double lastWriteMs = 0;     // from the restore's start until its last write is on disk
};

// Runs `work` with the event loop turning, watching the interface thread; the last write is when it ended.
RestoreFigures watchingTheLoop(const std::function<QCoro::Task<>()>& work) {
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0, written = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.nsecsElapsed() - last);
        last = clock.nsecsElapsed();
    });
    tick.start();
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        auto working = work();
        co_await std::move(working);
        written = clock.nsecsElapsed();
        done = true;
        loop.quit();
    };
    last = clock.nsecsElapsed();
    auto running = run();
    if (!done) loop.exec();
    longest = std::max(longest, clock.nsecsElapsed() - last);
    return {double(longest) / 1e6, double(written) / 1e6};
}

// Runs the restore as the launch does, watching the interface thread.
RestoreFigures restoreWatchingTheLoop(NotesLibrary& library, int& handed) {
    return watchingTheLoop([&]() -> QCoro::Task<> {
        handed = co_await restoreKeptTyping(library);
        auto draining = library.drain();
        co_await std::move(draining);
    });
}

// The figures, and what the machine was doing meanwhile.
void report(benchmark::State& state, const RestoreFigures& figures) {
    state.counters["longest_stall_ms"] = figures.longestStallMs;
    state.counters["last_write_ms"] = figures.lastWriteMs;
    double load[1] = {-1};
    getloadavg(load, 1);
    state.counters["load_average_1min"] = load[0];
}

void clearDrafts() {
    for (const QString& folder : NoteDraftKeeper::folders()) {
        QDir(folder).removeRecursively();
        QDir(folder + QStringLiteral(" Set Aside")).removeRecursively();
    }
}

void BM_Restore3000DraftsPutBack(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        Library lib;
        QList<Note> notes;
        for (int i = 0; i < 3'000; ++i) {
            notes << lib.add(QStringLiteral("Note %1.").arg(i));
            putDraft(notes.last().id, notes.last().body, notes.last().body + QStringLiteral(" Typed before the kill."));
        }
        auto library = lib.open();
        state.ResumeTiming();
        int handed = 0;
        const RestoreFigures figures = restoreWatchingTheLoop(*library, handed);
        state.PauseTiming();
        bool once = handed == notes.size();
        for (const Note& note : notes) {
            const std::optional<Note> disk = lib.onDisk(note.id);
            once = once && disk && disk->body == note.body + QStringLiteral(" Typed before the kill.");
        }
        // The drafts go once their notes are on disk, as the writes' turns come back to this thread.
        QEventLoop settle;
        QTimer::singleShot(0, &settle, &QEventLoop::quit);
        settle.exec();
        report(state, figures);
        state.counters["every_word_back_once"] = once;
        state.counters["drafts_left"] =
            QDir(NoteDraftKeeper::folder()).entryList({QStringLiteral("*.json")}, QDir::Files).size();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Restore3000DraftsPutBack)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RestoreA100MBDraft(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        Library lib;
        const Note note = lib.add(QStringLiteral("A short note."));
        QString typed = QStringLiteral("A short note.");
        typed.reserve(100'000'000);
        for (int i = 0; typed.size() < 100'000'000; ++i) typed += QStringLiteral(" word%1").arg(i);
        putDraft(note.id, note.body, typed);
        auto library = lib.open();
        state.ResumeTiming();
        int handed = 0;
        const RestoreFigures figures = restoreWatchingTheLoop(*library, handed);
        state.PauseTiming();
        const bool once = lib.onDisk(note.id) && lib.onDisk(note.id)->body == typed;
        report(state, figures);
        state.counters["every_word_back_once"] = once && handed == 1 && !NoteDraftKeeper::read(note.id);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreA100MBDraft)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Done on a note of `size` characters typed at its end: the merge, the digests, the draft's writes and the
// save, watched from the interface thread until the note is on disk.
void doneTypingAtTheEnd(benchmark::State& state, qsizetype size) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        Library lib;
        QString body;
        body.reserve(size + 16);
        for (int i = 0; body.size() < size; ++i) body += QStringLiteral("word%1 ").arg(i);
        const Note note = lib.add(body);
        auto library = lib.open();
        NoteReaderModel reader;
        reader.setLibrary(library.get());
        reader.setNoteID(note.id);
        reader.setDraftBody(body + QStringLiteral("typed at the end"));
        state.ResumeTiming();
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            reader.submitTitle();
            auto draining = library->drain();
            co_await std::move(draining);
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["saved"] = lib.onDisk(note.id) && lib.onDisk(note.id)->body.endsWith(QStringLiteral("typed at the end"));
        state.ResumeTiming();
    }
}

void BM_DoneOnAFiftyMillionCharacterNote(benchmark::State& state) {
    doneTypingAtTheEnd(state, 50'000'000);
}
BENCHMARK(BM_DoneOnAFiftyMillionCharacterNote)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A save of a note of 1, 10 and 100 MB (of UTF-8 on disk).
void BM_SaveOfANote(benchmark::State& state) {
    doneTypingAtTheEnd(state, qsizetype(state.range(0)) * 1'000'000);
}
BENCHMARK(BM_SaveOfANote)->ArgName("MB")->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// A note of `size` characters, open in a reader with typing at its end.
struct OpenWithTyping {
    Library lib;
    QString body;
    Note note;
    std::unique_ptr<NotesLibrary> library;
    NoteReaderModel reader;
    static inline const QString typed = QStringLiteral(" typed at the end");
    explicit OpenWithTyping(qsizetype size) {
        body.reserve(size + 16);
        for (int i = 0; body.size() < size; ++i) body += QStringLiteral("word%1 ").arg(i);
        note = lib.add(body);
        library = lib.open();
        reader.setLibrary(library.get());
        reader.setNoteID(note.id);
        reader.setDraftBody(body + typed);
    }
    // The note's file changed elsewhere at its start, far from the typing: a real merge, which is clean.
    QString changeElsewhere() {
        Note changed = note;
        changed.body = QStringLiteral("changed elsewhere ") + body;
        QFile file(lib.fileOf(note.id));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(RecordCoders::encode(toJson(changed)));
        return changed.body;
    }
    QCoro::Task<> reload() { return library->reload(FolderChange::of({lib.fileOf(note.id)})); }
    // As the library last wrote or read it: polled, so the lengths are compared first.
    bool onDiskHolds(const QString& wanted) const {
        const std::optional<Note> disk = library->noteOnDisk(note.id);
        return disk && disk->body.size() == wanted.size() && disk->body == wanted;
    }
    bool shows(const QString& wanted) const {
        return reader.draftBody().size() == wanted.size() && reader.draftBody() == wanted;
    }
};

// Turns the event loop until `done`.
QCoro::Task<> until(std::function<bool()> done) {
    while (!done()) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
}

// A change from elsewhere reaches a note of 50 million characters open with typing: the reader merges the
// two. Also the same reload with no reader open, the library's own share.
void BM_ChangeFromElsewhereUnderTypingInAFiftyMillionCharacterNote(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        double reloadOnly = 0;
        {
            OpenWithTyping bare(50'000'000);
            bare.reader.setNoteID(std::nullopt);
            bare.changeElsewhere();
            reloadOnly = watchingTheLoop([&] { return bare.reload(); }).longestStallMs;
        }
        clearDrafts();
        OpenWithTyping open(50'000'000);
        const QString merged = open.changeElsewhere() + OpenWithTyping::typed;
        state.ResumeTiming();
        // Told by the draft's change, not by reading it: the text as shown is made when first asked for.
        int changes = 0;
        QObject::connect(&open.reader, &NoteReaderModel::draftBodyChanged, [&] { ++changes; });
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            auto reloading = open.reload();
            co_await std::move(reloading);
            auto merging = until([&] { return changes > 0; });
            co_await std::move(merging);
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["reload_without_reader_longest_stall_ms"] = reloadOnly;
        // What a view then spends on the text as shown, once (see tessaline::shownText).
        QElapsedTimer shown;
        shown.start();
        state.counters["merged"] = open.shows(merged);
        state.counters["first_shown_ms"] = double(shown.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ChangeFromElsewhereUnderTypingInAFiftyMillionCharacterNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Done at once after such a change, watched until the note on disk holds both.
void BM_DoneAfterAChangeFromElsewhereInAFiftyMillionCharacterNote(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        OpenWithTyping open(50'000'000);
        const QString merged = open.changeElsewhere() + OpenWithTyping::typed;
        state.ResumeTiming();
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            auto reloading = open.reload();
            co_await std::move(reloading);
            open.reader.submitTitle();
            auto saving = until([&] { return open.onDiskHolds(merged); });
            co_await std::move(saving);
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["saved"] = open.lib.onDisk(open.note.id) && open.lib.onDisk(open.note.id)->body == merged;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DoneAfterAChangeFromElsewhereInAFiftyMillionCharacterNote)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// Done on a note of 50 million characters, and at once another note: the reader leaves the note while its
// draft is written. Watched until the note is on disk and its draft gone.
void BM_LeavingAFiftyMillionCharacterNoteWhileItsDraftIsWritten(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        OpenWithTyping open(50'000'000);
        const Note other = open.lib.add(QStringLiteral("Another note."));
        auto reloading = open.library->reload(FolderChange::all());
        QCoro::waitFor(reloading);
        const QString saved = open.body + OpenWithTyping::typed;
        state.ResumeTiming();
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            open.reader.submitTitle();
            open.reader.setNoteID(other.id);
            auto saving = until([&] { return open.onDiskHolds(saved) && NoteDraftKeeper::copiesOf(open.note.id).isEmpty(); });
            co_await std::move(saving);
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["saved"] = open.lib.onDisk(open.note.id) && open.lib.onDisk(open.note.id)->body == saved;
        state.counters["draft_gone"] = NoteDraftKeeper::copiesOf(open.note.id).isEmpty();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_LeavingAFiftyMillionCharacterNoteWhileItsDraftIsWritten)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// A note of 50 million characters opened with typing kept from before a sudden end in its draft: read back
// and judged, watched until the reader shows the typing.
void BM_OpeningAFiftyMillionCharacterNoteWithTypingKept(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        Library lib;
        QString body;
        body.reserve(50'000'016);
        for (int i = 0; body.size() < 50'000'000; ++i) body += QStringLiteral("word%1 ").arg(i);
        const Note note = lib.add(body);
        const QString typed = body + QStringLiteral("typed before the kill");
        putDraft(note.id, body, typed);
        auto library = lib.open();
        NoteReaderModel reader;
        reader.setLibrary(library.get());
        state.ResumeTiming();
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            reader.setNoteID(note.id);
            auto reading = until([&] { return !reader.typingComesBack(); });
            co_await std::move(reading);
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["back"] = reader.draftBody() == typed;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpeningAFiftyMillionCharacterNoteWithTypingKept)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Typing in a note of 50 million characters open in the reader: each key as the body's editor hands it
// over (its part of the note with one more character at the caret), and what the editor and the page read
// back after each change. Reports the longest stall of the interface thread over the keys, and the
// longest one key took to be through.
void BM_TypingInAFiftyMillionCharacterNote(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        OpenWithTyping open(50'000'000);
        NoteReaderModel& reader = open.reader;
        reader.editAround(int(reader.draftBody().size()));
        (void)reader.editedText();
        constexpr int keys = 20;
        qint64 longestKey = 0;
        state.ResumeTiming();
        const RestoreFigures figures = watchingTheLoop([&]() -> QCoro::Task<> {
            for (int i = 0; i < keys; ++i) {
                QElapsedTimer key;
                key.start();
                reader.setEditedText(reader.editedText() + QChar(u'a' + i % 26));
                // The editor's text, read-only state and Done, as their bindings read them.
                (void)reader.editedText();
                (void)reader.bodyIsShortened();
                (void)reader.draftBody().size();
                (void)reader.bodyIsOnlySourceLink();
                longestKey = std::max(longestKey, key.nsecsElapsed());
                // A key's turn of the event loop, as a person types.
                co_await QCoro::sleepFor(std::chrono::milliseconds(30));
            }
        });
        state.PauseTiming();
        report(state, figures);
        state.counters["longest_key_ms"] = double(longestKey) / 1e6;
        state.counters["typed"] = reader.draftBody().size() == open.body.size() + OpenWithTyping::typed.size() + keys;
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TypingInAFiftyMillionCharacterNote)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RestoreBeside20000DraftsOfNotesGone(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        clearDrafts();
        Library lib;
        const Note note = lib.add(QStringLiteral("body"));
        putDraft(note.id, note.body, QStringLiteral("body and typing"));
        for (int i = 0; i < 20'000; ++i)
            putDraft(QUuid::createUuid(), QString(), QStringLiteral("typing of a note gone"));
        auto library = lib.open();
        state.ResumeTiming();
        int handed = 0;
        const RestoreFigures first = restoreWatchingTheLoop(*library, handed);
        state.PauseTiming();
        const bool once = lib.onDisk(note.id) && lib.onDisk(note.id)->body == QStringLiteral("body and typing");
        // The next launch, with whatever of them the first left where it reads.
        QElapsedTimer next;
        next.start();
        int again = 0;
        const RestoreFigures second = restoreWatchingTheLoop(*library, again);
        report(state, first);
        state.counters["next_launch_ms"] = double(next.nsecsElapsed()) / 1e6;
        state.counters["next_launch_longest_stall_ms"] = second.longestStallMs;
        state.counters["every_word_back_once"] = once && handed == 1 && again == 0;
        state.counters["set_aside"] =
            QDir(NoteDraftKeeper::folder() + QStringLiteral(" Set Aside")).entryList(QDir::Files).size();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RestoreBeside20000DraftsOfNotesGone)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

// The drafts' folders are in the program's private home (see bench/PrivateHome.cpp).
int main(int argc, char** argv) {
    benchmark::AddCustomContext("cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    return runGuiBenchmarks(argc, argv);
}
