// The assistant's whole-library reads over a library of 5,000 and 20,000 notes: "list_notes",
// "search_notes" and the capture dedupe, each read from disk every time and through the note cache.
#include "Corvella/gateway/NoteFileCache.h"
#include "Corvella/gateway/RemoteLibrary.h"
#include "Corvella/gateway/RemoteOperations.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUuid>
#include <map>
#include <memory>

using corvella::gateway::JSONValue;
using corvella::gateway::NoteFileCache;
using corvella::gateway::RemoteOperations;

namespace {

QByteArray benchNoteRecord(int i) {
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    JSONValue::Array transcript;
    for (int s = 0; s < 12; ++s)
        transcript.push_back(JSONValue::object(
            {{"id", QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
             {"text", QStringLiteral("Segment %1 of meeting %2 about the quarterly plan and the budget").arg(s).arg(i)},
             {"start", s * 5.0},
             {"end", s * 5.0 + 4.5}}));
    const JSONValue note = JSONValue::object(
        {{"id", id},
         {"kind", i % 3 == 0 ? "meeting" : "text"},
         {"title", QStringLiteral("Note number %1").arg(i)},
         {"body", QStringLiteral("Body of note %1. ").repeated(20).arg(i)},
         {"createdAt",
          QStringLiteral("2026-%1-%2T10:00:00Z").arg(1 + i % 12, 2, 10, QChar('0')).arg(1 + i % 28, 2, 10, QChar('0'))},
         {"updatedAt", "2026-06-01T10:00:00Z"},
         {"captureState", i % 5 == 0 ? "archived" : "filed"},
         {"starred", i % 7 == 0},
         {"transcript", JSONValue(std::move(transcript))},
         {"source",
          JSONValue::object({{"kind", "browser"}, {"clientCaptureID", QStringLiteral("capture-%1").arg(i)}})}});
    return note.pretty();
}

// One library per size, made once per run.
const QString& benchLibrary(int count) {
    static std::map<int, std::unique_ptr<QTemporaryDir>> made;
    static std::map<int, QString> roots;
    if (!made.contains(count)) {
        auto dir = std::make_unique<QTemporaryDir>();
        for (int i = 0; i < count; ++i) {
            const QByteArray bytes = benchNoteRecord(i);
            const QString folder = dir->path() + QStringLiteral("/Notes/") + JSONValue::parse(bytes).stringMember("id");
            QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/note.json"));
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        roots[count] = dir->path();
        made[count] = std::move(dir);
    }
    return roots[count];
}

std::shared_ptr<NoteFileCache> benchCache(const QString& root, bool cached) {
    static std::map<QString, std::shared_ptr<NoteFileCache>> caches;
    if (!cached) return nullptr;
    auto& cache = caches[root];
    if (!cache) cache = std::make_shared<NoteFileCache>(root + QStringLiteral("/Notes"));
    return cache;
}

void runOperation(benchmark::State& state, const char* name, const JSONValue& args) {
    RemoteOperations ops;
    ops.library.root = benchLibrary(int(state.range(0)));
    ops.library.noteCache = benchCache(ops.library.root, state.range(1) != 0);
    if (ops.library.noteCache) ops.performNow(name, args, {});  // the first read fills it
    for (auto _ : state) benchmark::DoNotOptimize(ops.performNow(name, args, {}));
}

void BM_ListNotes(benchmark::State& state) {
    runOperation(state, "list_notes", JSONValue::object({}));
}
void BM_SearchNotes(benchmark::State& state) {
    runOperation(state, "search_notes", JSONValue::object({{"query", "quarterly plan 4711"}}));
}
// A capture id no note carries: the dedupe reads the newest 10,000 notes and finds none.
void BM_CaptureDedupe(benchmark::State& state) {
    corvella::gateway::RemoteLibrary library;
    library.root = benchLibrary(int(state.range(0)));
    library.noteCache = benchCache(library.root, state.range(1) != 0);
    if (library.noteCache) library.repeatedCapture("no-such-capture");
    for (auto _ : state) benchmark::DoNotOptimize(library.repeatedCapture("no-such-capture"));
}

void benchSizes(benchmark::internal::Benchmark* b) {
    b->ArgNames({"notes", "cached"});
    for (int cached : {0, 1})
        for (int n : {5000, 20000}) b->Args({n, cached});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_ListNotes)->Apply(benchSizes);
BENCHMARK(BM_SearchNotes)->Apply(benchSizes);
BENCHMARK(BM_CaptureDedupe)->Apply(benchSizes);

}  // namespace
