// The reader of a meeting note with a two-hour transcript: from opening the note to the first frame
// the window presents; and one keystroke in a 50,000-character body (the draft, its tab facts and
// the editor's text area); and a note listing 100,000 files; and notes of 10,000 to a million
// characters in their body (one paragraph or many) or title, with the longest the interface thread was held.
#include "bench/GuiBenchMain.h"
#include "bench/ProcessStatus.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/reader/NoteReaderModel.h"
#include "Corvella/reader/ReaderQml.h"
#include "Corvella/window/LibraryWindow.h"
#include "TessalineUtils/Preferences.h"

#include <benchmark/benchmark.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

using namespace corvella;

namespace {

QQuickItem* findItem(QQuickItem* from, const QString& name) {
    if (!from) return nullptr;
    if (from->objectName() == name) return from;
    for (QQuickItem* child : from->childItems())
        if (QQuickItem* hit = findItem(child, name)) return hit;
    return nullptr;
}

Note twoHourMeeting() {
    Note note;
    note.kind = NoteKind::meeting;
    note.title = u"Quarterly planning"_qs;
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
    note.duration = 7200;
    // A segment every 5 s, alternating speakers every few segments: 1,440 segments.
    for (int i = 0; i < 1440; ++i) {
        NoteSegment segment;
        segment.start = i * 5.0;
        segment.end = segment.start + 4.8;
        segment.text = u"We talked about the roadmap for item %1 and who takes which part of it next week."_qs.arg(i);
        segment.speakerName = (i / 4) % 2 ? u"Anna"_qs : u"Ben"_qs;
        note.transcript.append(segment);
    }
    NoteSummary summary;
    summary.overview = u"The team agreed the roadmap."_qs;
    summary.keyPoints = {u"Ship in May"_qs, u"Hire two people"_qs};
    summary.generatedAt = note.updatedAt;
    note.summary = summary;
    return note;
}

struct BenchLibrary {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.ini"_qs};
    std::unique_ptr<NotesLibrary> library;
    BenchLibrary() {
        tessaline::Preferences::setStandardForTesting(&prefs);
        library = std::make_unique<NotesLibrary>(NoteStore{dir.path() + u"/Notes"_qs, false}, NotesLocation::local,
                                                 NotesLibrary::Environment{nullptr, &prefs, {}});
    }
    ~BenchLibrary() {
        library.reset();
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
};

// The library window open on the list of notes, with the reader's pane, its views prepared as the launch
// prepares them; nullptr (the bench skipped) when no window shows.
std::unique_ptr<LibraryWindow> openList(BenchLibrary& bench, benchmark::State& state) {
    auto controller = std::make_unique<LibraryWindow>(
        bench.prefs, LibraryWindow::Seams{[&bench]() -> NotesLibrary& { return *bench.library; }});
    controller->setPane(u"reader"_qs, readerPaneUrl());
    // As the launch does, long before the window is asked for.
    bool prepared = false;
    controller->prepare([&] { prepared = true; });
    while (!prepared) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    controller->show(LibraryRoute::all(), std::nullopt);
    if (!controller->window()) {
        state.SkipWithError("no window");
        return nullptr;
    }
    return controller;
}

// Runs events until the window presents a frame after this call, or `limitMs` after `since` started.
void waitForFrame(bool& painted, const QElapsedTimer& since, qint64 limitMs) {
    painted = false;
    while (!painted && since.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

// Closes the open note and waits until the list is drawn.
void showListDrawn(LibraryWindow& controller, bool& painted) {
    controller.state().setOpenNote(std::nullopt);
    painted = false;
    while (!painted) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// From choosing the note (the window already open on the list) to the reader's first frame, on the
// tab it opens on and on the transcript tab.
void BM_OpenReaderFirstPaint(benchmark::State& state) {
    BenchLibrary bench;
    registerReaderQml();
    Note note = twoHourMeeting();
    bench.library->saveNote(note, false);
    std::unique_ptr<LibraryWindow> list = openList(bench, state);
    if (!list) return;
    LibraryWindow& controller = *list;
    QQuickWindow* window = controller.window();
    bool painted = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
    for (auto _ : state) {
        showListDrawn(controller, painted);
        QElapsedTimer timer;
        timer.start();
        controller.state().showNote(note.id);
        if (state.range(0)) {
            QCoreApplication::processEvents();
            if (auto* reader = findItem(window->contentItem(), u"noteReader"_qs))
                if (auto* model = reader->property("model").value<NoteReaderModel*>())
                    model->chooseTab(u"transcript"_qs);
        }
        waitForFrame(painted, timer, 30'000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.SetLabel(state.range(0) ? "transcript tab" : "opening tab");
}
BENCHMARK(BM_OpenReaderFirstPaint)->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

// One character typed at the end of a 50,000-character body: the text area takes it, the model's
// draft follows and the window presents the frame.
void BM_TypeInLongBody(benchmark::State& state) {
    BenchLibrary bench;
    registerReaderQml();
    Note note;
    note.kind = NoteKind::memo;
    note.title = u"Long draft"_qs;
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
    const QString paragraph = u"A line of the draft that goes on for a while, as people write. "_qs;
    while (note.body.size() < 50'000) note.body += paragraph + (note.body.size() % 600 < 64 ? u"\n\n"_qs : QString());
    bench.library->saveNote(note, false);
    LibraryWindow controller(bench.prefs, LibraryWindow::Seams{[&]() -> NotesLibrary& { return *bench.library; }});
    controller.setPane(u"reader"_qs, readerPaneUrl());
    controller.show(LibraryRoute::all(), note.id);
    QQuickWindow* window = controller.window();
    QQuickItem* reader = nullptr;
    QElapsedTimer wait;
    wait.start();
    while (window && !(reader = findItem(window->contentItem(), u"noteReader"_qs)) && wait.elapsed() < 10'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    auto* model = reader ? reader->property("model").value<NoteReaderModel*>() : nullptr;
    if (!model) {
        state.SkipWithError("no reader");
        return;
    }
    model->chooseTab(u"note"_qs);
    QCoreApplication::processEvents();
    QQuickItem* editor = findItem(window->contentItem(), u"editBody"_qs);
    if (editor) QMetaObject::invokeMethod(editor, "clicked");
    QCoreApplication::processEvents();
    QQuickItem* area = findItem(window->contentItem(), u"bodyEditor"_qs);
    if (!area) {
        state.SkipWithError("no editor");
        return;
    }
    bool painted = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const int end = area->property("length").toInt();
        QMetaObject::invokeMethod(area, "insert", Q_ARG(int, end), Q_ARG(QString, u"x"_qs));
        waitForFrame(painted, timer, 10'000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["bodyLength"] = double(model->draftBody().size());
}
BENCHMARK(BM_TypeInLongBody)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

// A note listing 100,000 files, every one there: from choosing it to the reader's first frame, the
// longest gap between two frames until the strip's tiles were shown (an upper bound of any main-thread
// stall: a gap also passes while nothing needs drawing), and the resident
// memory then.
void BM_OpenNoteWithManyAttachments(benchmark::State& state) {
    BenchLibrary bench;
    registerReaderQml();
    Note note;
    note.kind = NoteKind::memo;
    note.title = u"Scans"_qs;
    note.body = u"Every page of the archive."_qs;
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.capturedAt = note.createdAt;
    const int files = int(state.range(0));
    for (int i = 0; i < files; ++i) source.attachmentNames << u"scan-%1.txt"_qs.arg(i);
    note.source = source;
    bench.library->saveNote(note, false);
    const QString folder = bench.library->store().noteFolder(note.id);
    QDir().mkpath(folder);
    for (const QString& name : source.attachmentNames) QFile(folder + u'/' + name).open(QIODevice::WriteOnly);
    std::unique_ptr<LibraryWindow> list = openList(bench, state);
    if (!list) return;
    LibraryWindow& controller = *list;
    QQuickWindow* window = controller.window();
    bool painted = false;
    QElapsedTimer sinceFrame;
    qint64 longestGap = 0;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] {
        painted = true;
        longestGap = std::max(longestGap, sinceFrame.restart());
    });
    for (auto _ : state) {
        showListDrawn(controller, painted);
        QElapsedTimer timer;
        timer.start();
        sinceFrame.start();
        longestGap = 0;
        controller.state().showNote(note.id);
        waitForFrame(painted, timer, 120'000);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        // The strip fills in once its files are read (the model is found once: walking the window's
        // items over and over would itself hold the main thread).
        QQuickItem* reader = findItem(window->contentItem(), u"noteReader"_qs);
        auto* model = reader ? reader->property("model").value<NoteReaderModel*>() : nullptr;
        while (model && model->attachments().isEmpty() && timer.elapsed() < 120'000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waitForFrame(painted, timer, 120'000);
        state.counters["tilesShownMs"] = double(timer.elapsed());
    }
    state.counters["longestFrameGapMs"] = double(longestGap);
    state.counters["residentMB"] = bench::statusMB("VmRSS:");
}
BENCHMARK(BM_OpenNoteWithManyAttachments)->Arg(100'000)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// What a long note is made of.
enum class LongText { bodyWords, bodyMarks, titleLetters, titleEmoji, bodyParagraphs };

// `length` characters (UTF-16 code units) of each kind: a meeting's words a line per speaker's turn; letters
// each with one combining mark; one word of letters; emoji joined by zero-width joiners into one character;
// paragraphs of about 400 characters.
QString longText(LongText kind, qsizetype length) {
    QString out;
    out.reserve(length + 200);
    switch (kind) {
        case LongText::bodyWords:
            for (int i = 0; out.size() < length; ++i)
                out += u"Anna: we went through the plan for part %1 and agreed who takes it next week.\n"_qs.arg(i);
            break;
        case LongText::bodyMarks:
            while (out.size() < length) out += u"a\u0301"_qs;
            break;
        case LongText::titleLetters:
            out.fill(u'w', length);
            break;
        case LongText::titleEmoji:
            while (out.size() < length) out += QString::fromUcs4(U"\U0001F468\u200D");
            break;
        case LongText::bodyParagraphs:
            for (int i = 0; out.size() < length; ++i)
                out += u"Paragraph %1: we went through the plan and agreed who takes it next week. "_qs.arg(i).repeated(5) +
                       u"\n\n"_qs;
            break;
    }
    return out.left(length);
}

// From choosing a note of `range(1)` characters of the kind `range(0)` (the window open on the list) to the
// reader's first frame; and the longest the interface thread was held between choosing it and a second
// after that frame (the choice itself, or one turn of the event loop).
void BM_OpenLongNote(benchmark::State& state) {
    BenchLibrary bench;
    registerReaderQml();
    const auto kind = LongText(state.range(0));
    const QString text = longText(kind, state.range(1));
    Note note;
    note.kind = NoteKind::memo;
    note.createdAt = note.updatedAt = QDateTime::currentDateTimeUtc();
    const bool inTitle = kind == LongText::titleLetters || kind == LongText::titleEmoji;
    note.title = inTitle ? text : u"Long meeting"_qs;
    note.body = inTitle ? u"A few words."_qs : text;
    bench.library->saveNote(note, false);
    std::unique_ptr<LibraryWindow> list = openList(bench, state);
    if (!list) return;
    LibraryWindow& controller = *list;
    QQuickWindow* window = controller.window();
    bool painted = false;
    QObject::connect(window, &QQuickWindow::frameSwapped, [&] { painted = true; });
    qint64 longestStall = 0;
    for (auto _ : state) {
        showListDrawn(controller, painted);
        QElapsedTimer timer, turn;
        timer.start();
        turn.start();
        controller.state().showNote(note.id);
        qint64 stall = turn.elapsed();
        painted = false;
        while (!painted && timer.elapsed() < 600'000) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            stall = std::max(stall, turn.elapsed());
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 1000) {
            turn.restart();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            stall = std::max(stall, turn.elapsed());
        }
        longestStall = std::max(longestStall, stall);
    }
    static const char* const kinds[] = {"body of words", "body of marked letters", "title of letters",
                                        "title of joined emoji", "body of paragraphs"};
    state.SetLabel(kinds[state.range(0)]);
    state.counters["longestStallMs"] = double(longestStall);
}
BENCHMARK(BM_OpenLongNote)
    ->ArgsProduct({{int(LongText::bodyWords), int(LongText::bodyMarks), int(LongText::titleLetters),
                    int(LongText::titleEmoji), int(LongText::bodyParagraphs)},
                   {10'000, 100'000, 1'000'000}})
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
