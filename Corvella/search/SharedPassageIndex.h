#pragma once

#include "Corvella/search/PassageIndex.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/SerialExecutor.h"

#include <atomic>
#include <memory>

namespace corvella {

// The process's passage index on a thread of its own, which alone touches the database connection.
// Searches and synchronisations queue there one at a time.
class SharedPassageIndex {
public:
    explicit SharedPassageIndex(QString file = PassageIndex::indexFilePath());
    // Stops a synchronisation under way (it rolls back) before waiting for the thread: quitting
    // never waits for a long first build.
    ~SharedPassageIndex();

    static SharedPassageIndex& shared();

    // None when the index failed and was discarded; rank in memory then.
    QCoro::Task<std::optional<QList<NoteChunk>>> search(QList<Note> notes, QString question, qsizetype limit,
                                                        std::optional<qsizetype> perNote);
    // Starts a synchronisation with the library's notes and returns at once; a failure discards the
    // index. Only call it once the library has loaded: an empty list empties the index.
    void warmUp(QList<Note> notes);
    // Blocks until queued work is done (tests and the benchmark).
    void waitForIdle() { executor_.waitForIdle(); }
    // At quit, with the event loop running: a synchronisation under way stops (it rolls back), later
    // warm-ups are not started, and the queued work is awaited, so none is left for teardown.
    QCoro::Task<> stop();

private:
    PassageIndex& index();
    void releaseReplacedNotesLater();

    QString file_;
    std::unique_ptr<PassageIndex> index_;
    // Made during a quit (the library loaded late): no synchronisation starts.
    std::atomic<bool> stopping_{tessaline::QuitSequence::isQuitting()};
    tessaline::SerialExecutor executor_;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella
