#include "Corvella/reader/BodyMerges.h"

#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace corvella {

namespace {

// One thread: a merge asked for again after typing waits for the one before rather than running beside it
// (each holds several copies of the body).
QThreadPool& mergeThread() {
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setMaxThreadCount(1);
        return made;
    }();
    return *pool;
}

// Two versions alike: the same text shared is told without reading it.
bool same(const QString& a, const QString& b) {
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool same(const NoteBodyDraft::Meeting& a, const NoteBodyDraft::Meeting& b) {
    return same(a.ancestor, b.ancestor) && same(a.mine, b.mine) && same(a.theirs, b.theirs);
}

}  // namespace

BodyMerges::BodyMerges(QObject* parent) : QObject(parent), merge_(&merge3) {}

void BodyMerges::setMerge(Merge merge) {
    merge_ = std::move(merge);
}

std::optional<MergedText> BodyMerges::merged(const NoteBodyDraft::Meeting& meeting) {
    if (meeting.ancestor.size() + meeting.mine.size() + meeting.theirs.size() <= mergedInPlaceUpTo)
        return merge_(meeting.ancestor, meeting.mine, meeting.theirs);
    if (asked_ && same(*asked_, meeting)) {
        if (!running_.isFinished()) return std::nullopt;
        return running_.result();
    }
    asked_ = meeting;
    const quint64 asking = ++asking_;
    running_ = QtConcurrent::run(&mergeThread(), [merge = merge_, meeting] {
        return merge(meeting.ancestor, meeting.mine, meeting.theirs);
    });
    // Not QFuture::then with a context: it can deadlock on this Qt.
    auto* watcher = new QFutureWatcher<MergedText>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, asking] {
        watcher->deleteLater();
        // An answer to a merge asked for before the latest is not wanted.
        if (asking == asking_) emit mergedOffThread();
    });
    watcher->setFuture(running_);
    return std::nullopt;
}

}  // namespace corvella
