// The notes of a route and their day sections for 10,000 notes, once per keystroke of a search;
// the first keystroke of a search in a page just opened, over 1,000 and 10,000 notes; and the
// library window's first painted frame over 10,000 notes; and the grid of cards over 1,000 and 10,000
// notes: its first paint, a search and its clear, and the memory and cards it takes.
#include "bench/GuiBenchMain.h"
#include "bench/ProcessStatus.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/RouteNotes.h"
#include "Corvella/window/LibraryNotesPage.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineUtils/Preferences.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace corvella;

namespace {

constexpr int noteCount = 10'000;

QList<Note> makeNotes(int count = noteCount, int segments = 10) {
    static const QStringList words = {u"budget"_qs, u"Café"_qs,   u"roadmap"_qs, u"hiring"_qs, u"launch"_qs,
                                      u"design"_qs, u"review"_qs, u"pricing"_qs, u"travel"_qs, u"research"_qs};
    QList<Note> notes;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 0; i < count; ++i) {
        Note note;
        note.title = u"Note %1 about %2"_qs.arg(i).arg(words[i % words.size()]);
        note.body = u"A body about as long as a typical typed note, mentioning %1 and %2. "_qs
                        .arg(words[(i * 7) % words.size()], words[(i * 3) % words.size()])
                        .repeated(4);
        for (int s = 0; s < segments; ++s) {
            NoteSegment segment;
            segment.text = u"Segment %1 of the transcript, with what was said in it."_qs.arg(s);
            note.transcript.append(segment);
        }
        note.createdAt = note.updatedAt = now.addSecs(-i * 3600);
        note.starred = i % 97 == 0;
        if (i % 13 == 0) note.captureState = CaptureState::archived;
        notes.append(note);
    }
    return notes;
}

// Each keystroke of "roadmap" rebuilds the route's notes and their sections: as the window does,
// with the folded texts kept between keystrokes (second argument 1), and folding every note again.
void BM_RouteNotesPerKeystroke(benchmark::State& state) {
    const QList<Note> notes = makeNotes();
    const QString typed = u"roadmap"_qs;
    const auto layout = state.range(0) ? LibraryLayout::grid : LibraryLayout::list;
    const bool cached = state.range(1) != 0;
    const QDateTime now = QDateTime::currentDateTime();
    NoteMatchCache cache;
    QElapsedTimer firstFold;
    firstFold.start();
    if (cached) cache.update(notes);
    const double firstFoldMs = double(firstFold.nsecsElapsed()) / 1e6;
    int keystroke = 0;
    for (auto _ : state) {
        const QString query = typed.left(1 + keystroke++ % typed.size());
        const auto route = cached ? RouteNotes::forRoute(LibraryRoute::all(), notes, query, cache)
                                  : RouteNotes::forRoute(LibraryRoute::all(), notes, query);
        const auto sections = RouteNotes::sections(route, layout, RouteNotes::gridStep, now);
        benchmark::DoNotOptimize(sections.days.size());
    }
    std::string label = layout == LibraryLayout::grid ? "grid" : "list";
    label +=
        cached ? ", folds kept (first fold " + std::to_string(int(firstFoldMs)) + " ms)" : ", folding per keystroke";
    state.SetLabel(label);
}
BENCHMARK(BM_RouteNotesPerKeystroke)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond);

// One library of 10,000 notes on disk, made once for the benchmarks that need the window's models.
struct LibraryOnDisk {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.ini"_qs};
    NotesLibrary library{NoteStore{dir.path() + u"/Notes"_qs, false}, NotesLocation::local,
                         NotesLibrary::Environment{nullptr, &prefs, {}}};

    static LibraryOnDisk& shared() {
        static LibraryOnDisk* made = [] {
            auto* fixture = new LibraryOnDisk;
            bench::endWithApp([fixture] {
                tessaline::Preferences::setStandardForTesting(nullptr);
                delete fixture;
            });
            tessaline::Preferences::setStandardForTesting(&fixture->prefs);
            for (const Note& note : makeNotes()) fixture->library.saveNote(note, false);
            bool drained = false;
            auto draining = [&]() -> QCoro::Task<> {
                co_await fixture->library.drain();
                drained = true;
            };
            auto task = draining();
            while (!drained) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return fixture;
        }();
        return *made;
    }
};

// A library of `count` notes with `segments` transcript segments each, on disk, made once per shape.
struct Made {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.ini"_qs};
    std::unique_ptr<NotesLibrary> library;
};
Made& libraryOf(int count, int segments) {
    static auto& made = []() -> std::map<std::pair<int, int>, std::unique_ptr<Made>>& {
        static std::map<std::pair<int, int>, std::unique_ptr<Made>> libraries;
        bench::endWithApp([] { libraries.clear(); });
        return libraries;
    }();
    auto& slot = made[{count, segments}];
    if (!slot) {
        slot = std::make_unique<Made>();
        slot->library = std::make_unique<NotesLibrary>(NoteStore{slot->dir.path() + u"/Notes"_qs, false},
                                                       NotesLocation::local,
                                                       NotesLibrary::Environment{nullptr, &slot->prefs, {}});
        for (const Note& note : makeNotes(count, segments)) slot->library->saveNote(note, false);
        bool drained = false;
        auto draining = [&]() -> QCoro::Task<> {
            co_await slot->library->drain();
            drained = true;
        };
        auto task = draining();
        while (!drained) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return *slot;
}

// The first keystroke of a search in a notes page just made (the library window just opened), how
// long until its results show, a later keystroke, and the first keystroke in a page that has been
// open for two seconds: milliseconds the keystroke held the main thread.
void BM_FirstKeystroke(benchmark::State& state) {
    Made& disk = libraryOf(int(state.range(0)), int(state.range(1)));
    NotesLibrary& library = *disk.library;
    const auto ms = [](const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; };
    double first = 0, results = 0, later = 0, afterOpen = 0;
    for (auto _ : state) {
        {
            LibraryState navigation(disk.prefs);
            LibraryNotesPage page(library, navigation);
            bool answered = false;
            QObject::connect(&page, &LibraryNotesPage::rebuilt, [&] { answered = true; });
            QElapsedTimer timer;
            timer.start();
            navigation.setQuery(u"r"_qs);
            first = ms(timer);
            while (!answered && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            results = ms(timer);
            timer.start();
            navigation.setQuery(u"ro"_qs);
            later = ms(timer);
        }
        LibraryState navigation(disk.prefs);
        LibraryNotesPage page(library, navigation);
        QElapsedTimer open;
        open.start();
        while (open.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QElapsedTimer timer;
        timer.start();
        navigation.setQuery(u"r"_qs);
        afterOpen = ms(timer);
        benchmark::DoNotOptimize(page.rowCount());
    }
    state.counters["first_keystroke_ms"] = first;
    state.counters["results_ms"] = results;
    state.counters["later_keystroke_ms"] = later;
    state.counters["first_keystroke_2s_open_ms"] = afterOpen;
    state.SetLabel(std::to_string(state.range(0)) + " notes of " + std::to_string(state.range(1)) + " segments");
}
BENCHMARK(BM_FirstKeystroke)
    ->Args({1000, 10})
    ->Args({1000, 600})
    ->Args({10000, 10})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// The notes page's own rebuild per keystroke: route notes, sections and the rows it tells its views.
void BM_NotesPagePerKeystroke(benchmark::State& state) {
    LibraryOnDisk& disk = LibraryOnDisk::shared();
    LibraryState navigation(disk.prefs);
    navigation.setLayout(state.range(0) ? LibraryLayout::grid : LibraryLayout::list, LibraryRoute::all());
    LibraryNotesPage page(disk.library, navigation);
    const QString typed = u"roadmap"_qs;
    int keystroke = 0;
    for (auto _ : state) {
        navigation.setQuery(typed.left(1 + keystroke++ % typed.size()));
        benchmark::DoNotOptimize(page.rowCount());
    }
    state.SetLabel(state.range(0) ? "grid" : "list");
}
BENCHMARK(BM_NotesPagePerKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

bool anyWindowShown = false;

// Shows the window over all notes in `layout`, `timer` started as it is asked; null when none was made.
QQuickWindow* shownIn(LibraryWindow& controller, LibraryLayout layout, QElapsedTimer& timer) {
    anyWindowShown = true;
    controller.state().setLayout(layout, LibraryRoute::all());
    timer.start();
    controller.show(LibraryRoute::all(), std::nullopt);
    return controller.window();
}

// Shows the window, times it from `show` to the first frame it presents as the iteration's time, and
// closes it; false when no window was made. `interfaceMs`, when given, is set to what the interface
// thread worked of that time (drawing included, as the software renderer draws on it).
bool timedToFirstFrame(benchmark::State& state, LibraryWindow& controller, LibraryLayout layout,
                       double* interfaceMs = nullptr) {
    QElapsedTimer timer;
    const double cpuBefore = bench::threadCpuMs();
    QQuickWindow* window = shownIn(controller, layout, timer);
    if (!window) {
        state.SkipWithError("no window");
        return false;
    }
    bool painted = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
    while (!painted && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    if (interfaceMs) *interfaceMs = bench::threadCpuMs() - cpuBefore;
    window->close();
    QCoreApplication::processEvents();
    return true;
}

// From `show` to the first frame the window presents.
void BM_FirstPaint(benchmark::State& state) {
    LibraryOnDisk& disk = LibraryOnDisk::shared();
    const auto layout = state.range(0) ? LibraryLayout::grid : LibraryLayout::list;
    for (auto _ : state) {
        LibraryWindow controller(disk.prefs, LibraryWindow::Seams{[&]() -> NotesLibrary& { return disk.library; }});
        if (!timedToFirstFrame(state, controller, layout)) break;
    }
    state.SetLabel(layout == LibraryLayout::grid ? "grid" : "list");
}
BENCHMARK(BM_FirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// The first library window of the process over 10,000 notes in the grid, from `show` to its first frame:
// as it comes (0) and prepared ahead (1), as the launch prepares it: its views compiled before the speech
// models load, then the window built once, hidden, and put away. Only the first window of a process is
// measured: run each alone (--benchmark_filter=BM_FirstWindowOfProcess/0 or /1).
void BM_FirstWindowOfProcess(benchmark::State& state) {
    if (anyWindowShown) {
        state.SkipWithError("a window was shown before in this process: run this benchmark alone");
        return;
    }
    LibraryOnDisk& disk = LibraryOnDisk::shared();
    const bool prepared = state.range(0) != 0;
    double preparing = 0;
    double interfaceMs = 0;
    double longestTurn = 0;
    for (auto _ : state) {
        LibraryWindow controller(disk.prefs, LibraryWindow::Seams{[&]() -> NotesLibrary& { return disk.library; }});
        QElapsedTimer timer;
        if (prepared) {
            bool ready = false;
            timer.start();
            controller.prepare([&] { ready = true; });
            while (!ready && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            preparing = double(timer.nsecsElapsed()) / 1e6;
            // Let the launch's other work go by, as it would before the window is asked for: the window
            // built ahead and put away among it.
            QElapsedTimer idle;
            idle.start();
            // One pass of the event loop at a time: its longest is how long a key would wait meanwhile.
            while (idle.elapsed() < 1500) {
                QElapsedTimer turn;
                turn.start();
                QCoreApplication::processEvents();
                longestTurn = std::max(longestTurn, double(turn.nsecsElapsed()) / 1e6);
            }
        }
        if (!timedToFirstFrame(state, controller, LibraryLayout::grid, &interfaceMs)) break;
    }
    state.counters["interface_thread_ms"] = interfaceMs;
    if (prepared) {
        state.counters["preparing_ms"] = preparing;
        state.counters["longest_turn_after_ms"] = longestTurn;
    }
    state.SetLabel(prepared ? "views prepared ahead" : "as it comes");
}
BENCHMARK(BM_FirstWindowOfProcess)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

int cardsMade(QQuickItem* item) {
    int made = item->objectName().startsWith(u"noteCard:"_qs) ? 1 : 0;
    for (QQuickItem* child : item->childItems()) made += cardsMade(child);
    return made;
}

// The grid of cards in a window just opened over 1,000 or 10,000 notes, at the size the application
// opens it: from `show` to the first frame; a search typed a letter at a time, each letter until the
// frame that shows its results (the longest letter and all of them); its clear until the frame of all
// notes again; the resident memory the window added and the cards it made; then the window closed and
// opened again by the same owner, five times, as the application opens it after the first time (the
// median and the longest). Two owners each: the figures are the second's, beside the first window's
// paint (the first of the process also starts Qt Quick). Milliseconds of the interface thread: with
// software drawing nothing else runs on it.
void BM_GridSearch(benchmark::State& state) {
    Made& disk = libraryOf(int(state.range(0)), 10);
    NotesLibrary& library = *disk.library;
    const auto ms = [](const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; };
    double paint = 0, longestLetter = 0, typing = 0, clear = 0, addedMB = 0, firstWindow = -1;
    std::vector<double> reopened;
    int cards = 0, cardsSearched = 0;
    for (auto _ : state) {
        const double before = bench::statusMB("VmRSS:");
        LibraryWindow controller(disk.prefs, LibraryWindow::Seams{[&]() -> NotesLibrary& { return library; }});
        QElapsedTimer timer;
        QQuickWindow* window = nullptr;
        bool painted = false;
        const auto untilPainted = [&] {
            painted = false;
            window->requestUpdate();
            while (!painted && timer.elapsed() < 60'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        const auto open = [&] {
            window = shownIn(controller, LibraryLayout::grid, timer);
            if (!window) return false;
            QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
            untilPainted();
            return true;
        };
        if (!open()) {
            state.SkipWithError("no window");
            break;
        }
        paint = ms(timer);
        if (firstWindow < 0) firstWindow = paint;
        addedMB = bench::statusMB("VmRSS:") - before;
        cards = cardsMade(window->contentItem());
        // The folds a search waits for are ready.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const QString typed = u"roadmap"_qs;
        longestLetter = 0;
        QElapsedTimer all;
        all.start();
        for (qsizetype n = 1; n <= typed.size(); ++n) {
            timer.start();
            controller.state().setQuery(typed.left(n));
            untilPainted();
            longestLetter = std::max(longestLetter, ms(timer));
        }
        typing = ms(all);
        cardsSearched = cardsMade(window->contentItem());
        timer.start();
        controller.state().setQuery(QString());
        untilPainted();
        clear = ms(timer);
        reopened.clear();
        for (int round = 0; round < 5; ++round) {
            window->close();
            QCoreApplication::processEvents();
            if (!open()) {
                state.SkipWithError("no window opened again");
                break;
            }
            reopened.push_back(ms(timer));
        }
        window->close();
        QCoreApplication::processEvents();
    }
    std::sort(reopened.begin(), reopened.end());
    state.counters["first_window_ms"] = firstWindow;
    state.counters["first_paint_ms"] = paint;
    state.counters["reopened_paint_ms"] = reopened.empty() ? -1 : reopened[reopened.size() / 2];
    state.counters["reopened_longest_ms"] = reopened.empty() ? -1 : reopened.back();
    state.counters["longest_letter_ms"] = longestLetter;
    state.counters["typing_ms"] = typing;
    state.counters["clear_ms"] = clear;
    state.counters["rss_added_MB"] = addedMB;
    state.counters["cards"] = cards;
    state.counters["cards_searched"] = cardsSearched;
    state.SetLabel(std::to_string(state.range(0)) + " notes");
}
BENCHMARK(BM_GridSearch)->Arg(1000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
