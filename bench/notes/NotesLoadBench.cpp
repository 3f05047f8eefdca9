// First load of a 10,000-note library and the reload after one outside change.
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvella;

namespace {

constexpr int noteCount = 10000;

struct Library {
    QTemporaryDir root;
    NoteStore store{root.path() + "/Notes", false};
    QList<QUuid> ids;

    Library() {
        LibraryFolder folder(false);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        for (int i = 0; i < noteCount; ++i) {
            Note n;
            n.kind = i % 5 == 0 ? NoteKind::meeting : NoteKind::memo;
            n.title = QStringLiteral("Note number %1 about the plan").arg(i);
            n.createdAt = n.updatedAt = start.addSecs(i * 60);
            n.body = QStringLiteral("Body of the note with a few sentences of text. ").repeated(4);
            for (int s = 0; s < 20; ++s)
                n.transcript.append(NoteSegment{QUuid::createUuid(),
                                                QStringLiteral("Spoken words of segment %1, some more of them.").arg(s),
                                                s * 3.0, s * 3.0 + 2.5, std::nullopt});
            RecordFiles::write(n, store, folder);
            ids.append(n.id);
        }
    }
};

Library& library() {
    static Library lib;
    return lib;
}

QSet<QUuid> idsOf(const QList<Note>& notes) {
    QSet<QUuid> out;
    for (const Note& n : notes) out.insert(n.id);
    return out;
}

// The synchronous load a library does at creation: list, read and decode every note, sort.
void BM_FirstLoad(benchmark::State& state) {
    Library& lib = library();
    for (auto _ : state) {
        LibraryFolder folder(false);
        auto notes =
            RecordFiles::applyChanges(RecordFiles::readChanges<Note>(lib.store, std::nullopt, {}, folder), {}, {});
        if (notes.size() != noteCount) state.SkipWithError("not every note loaded");
        benchmark::DoNotOptimize(notes);
    }
    state.counters["notes"] = noteCount;
}
BENCHMARK(BM_FirstLoad)->Unit(benchmark::kMillisecond)->Iterations(5);

// After a load: another process rewrites one note, the watcher names its folder, the library reads
// that one file and applies it to the 10,000 notes it holds.
void BM_ReloadAfterOneOutsideChange(benchmark::State& state) {
    Library& lib = library();
    LibraryFolder folder(false);
    QList<Note> notes =
        RecordFiles::applyChanges(RecordFiles::readChanges<Note>(lib.store, std::nullopt, {}, folder), {}, {});
    const QSet<QUuid> known = idsOf(notes);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Note changed = notes[notes.size() / 2];
        changed.title = QStringLiteral("Changed elsewhere %1").arg(++round);
        changed.updatedAt = changed.updatedAt.addSecs(round);
        tessaline::writeFileAtomically(lib.store.recordFile(changed.id), RecordCoders::encode(toJson(changed)));
        state.ResumeTiming();
        auto changes = RecordFiles::readChanges<Note>(lib.store, QSet<QUuid>{changed.id}, known, folder);
        notes = RecordFiles::applyChanges(changes, notes, {});
        benchmark::DoNotOptimize(notes);
    }
}
BENCHMARK(BM_ReloadAfterOneOutsideChange)->Unit(benchmark::kMillisecond);

// A full pass ("read everything again") after a load where every file is still the one held.
void BM_RescanWithNothingChanged(benchmark::State& state) {
    Library& lib = library();
    LibraryFolder folder(false);
    QList<Note> notes =
        RecordFiles::applyChanges(RecordFiles::readChanges<Note>(lib.store, std::nullopt, {}, folder), {}, {});
    const QSet<QUuid> known = idsOf(notes);
    for (auto _ : state) {
        auto changes = RecordFiles::readChanges<Note>(lib.store, std::nullopt, known, folder);
        if (!changes.isEmpty()) state.SkipWithError("an unchanged file was read");
        benchmark::DoNotOptimize(changes);
    }
}
BENCHMARK(BM_RescanWithNothingChanged)->Unit(benchmark::kMillisecond);

// One note with a long transcript, highlights and a source, decoded from its file text and encoded back:
// the work of each read and save of a note, without the disk.
Note longNote() {
    Note n;
    n.kind = NoteKind::meeting;
    n.title = QStringLiteral("A long meeting");
    n.createdAt = n.updatedAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    for (int s = 0; s < 5000; ++s)
        n.transcript.append(NoteSegment{QUuid::createUuid(),
                                        QStringLiteral("Spoken words of segment %1, some more of them.").arg(s),
                                        s * 3.0, s * 3.0 + 2.5, QStringLiteral("Speaker %1").arg(s % 3)});
    for (int h = 0; h < 50; ++h) n.addHighlight(QStringLiteral("Spoken words of segment %1").arg(h * 10), h * 470);
    NoteSource source;
    source.kind = NoteSourceKind::meeting;
    source.capturedAt = n.createdAt;
    n.source = source;
    return n;
}

void BM_DecodeNote(benchmark::State& state) {
    const QByteArray text = RecordFiles::encode(longNote());
    for (auto _ : state) {
        Note n = Note::fromJson(RecordCoders::decodeObject(text));
        benchmark::DoNotOptimize(n);
    }
    state.SetBytesProcessed(qint64(state.iterations()) * text.size());
}
BENCHMARK(BM_DecodeNote)->Unit(benchmark::kMillisecond);

void BM_EncodeNote(benchmark::State& state) {
    const Note n = longNote();
    for (auto _ : state) {
        QByteArray text = RecordFiles::encode(n);
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_EncodeNote)->Unit(benchmark::kMillisecond);

// A conflict copy of a note listing 100,000 attachments, of which the copy adds half again: the merge that
// folds it in.
void BM_MergeManyAttachmentNames(benchmark::State& state) {
    const int count = int(state.range(0));
    Note held;
    held.id = QUuid::createUuid();
    held.createdAt = held.updatedAt = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
    NoteSource source;
    source.kind = NoteSourceKind::file;
    source.capturedAt = held.createdAt;
    for (int i = 0; i < count; ++i) source.attachmentNames.append(QStringLiteral("file-%1.pdf").arg(i));
    held.source = source;
    Note copy = held;
    copy.updatedAt = held.updatedAt.addSecs(60);
    for (int i = 0; i < count; ++i) copy.source->attachmentNames[i] = QStringLiteral("file-%1.pdf").arg(i + count / 2);
    for (auto _ : state) {
        Note merged = Note::merge(held, copy);
        benchmark::DoNotOptimize(merged);
    }
}
BENCHMARK(BM_MergeManyAttachmentNames)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
