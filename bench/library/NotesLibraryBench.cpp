// First load of a library of 10,000 notes, and the reload after one note changed on disk.
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "TessalineUtils/Preferences.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>

using namespace corvella;

namespace {

constexpr int noteCount = 10'000;

struct Library {
    QTemporaryDir dir;
    QList<QUuid> ids;
    tessaline::Preferences prefs{dir.path() + QStringLiteral("/prefs.ini")};

    Library() {
        const QDateTime base(QDate(2026, 1, 1), QTime(9, 0), Qt::UTC);
        for (int i = 0; i < noteCount; ++i) {
            Note note;
            note.title = QStringLiteral("Note %1").arg(i);
            note.body = QStringLiteral("A short body of a note, about as long as a typical memo. ").repeated(4);
            note.createdAt = note.updatedAt = base.addSecs(i * 60);
            for (int s = 0; s < 20; ++s) {
                NoteSegment segment;
                segment.text = QStringLiteral("Segment %1 of the transcript.").arg(s);
                segment.start = s * 3;
                segment.end = s * 3 + 2.5;
                note.transcript.append(segment);
            }
            write(note);
            ids.append(note.id);
        }
    }
    QString notesFolder() const { return dir.path() + QStringLiteral("/Notes"); }
    QString fileOf(const QUuid& id) const {
        return notesFolder() + u'/' + id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral("/note.json");
    }
    void write(const Note& note) const {
        QDir().mkpath(QFileInfo(fileOf(note.id)).absolutePath());
        QFile file(fileOf(note.id));
        file.open(QIODevice::WriteOnly);
        file.write(RecordCoders::encode(toJson(note)));
    }
    std::unique_ptr<NotesLibrary> open() {
        return std::make_unique<NotesLibrary>(NoteStore{notesFolder(), false}, NotesLocation::local,
                                              NotesLibrary::Environment{nullptr, &prefs, {}});
    }
};

Library& library() {
    static Library instance;
    return instance;
}

void awaitTask(QCoro::Task<> task) {
    QEventLoop loop;
    bool done = false;
    auto run = [&]() -> QCoro::Task<> {
        co_await std::move(task);
        done = true;
        loop.quit();
    };
    auto running = run();
    if (!done) loop.exec();
}

void BM_FirstLoad(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        auto opened = lib.open();
        benchmark::DoNotOptimize(opened->notes().size());
        state.PauseTiming();
        opened.reset();
        state.ResumeTiming();
    }
    state.counters["notes"] = noteCount;
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReloadAfterOneExternalChange(benchmark::State& state) {
    Library& lib = library();
    auto opened = lib.open();
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Note changed = *opened->lookupNote(lib.ids[round % lib.ids.size()]);
        changed.title = QStringLiteral("Changed elsewhere %1").arg(++round);
        changed.updatedAt = changed.updatedAt.addSecs(round);
        lib.write(changed);
        state.ResumeTiming();
        awaitTask(opened->reload(FolderChange::of({lib.fileOf(changed.id)})));
    }
}
BENCHMARK(BM_ReloadAfterOneExternalChange)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
