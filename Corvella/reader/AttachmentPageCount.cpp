#include "Corvella/reader/AttachmentPageCount.h"

#include "Corvella/notelist/Thumbnails.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

namespace corvella {

void AttachmentPageCount::setPath(const QString& path) {
    if (path == path_) return;
    path_ = path;
    emit pathChanged();
    setCount(-1);
    const quint64 generation = ++generation_;
    if (path.isEmpty()) return;
    auto* watcher = new QFutureWatcher<int>(this);
    // The watcher is a child: a tile that goes away never hears the answer.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        if (generation == generation_) setCount(watcher->result());
        watcher->deleteLater();
    });
    watcher->setFuture(QtConcurrent::run([path] { return Thumbnails::shared().pageCount(path).value_or(-1); }));
}

void AttachmentPageCount::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    emit countChanged();
}

}  // namespace corvella
