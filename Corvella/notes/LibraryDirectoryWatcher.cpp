#include "Corvella/notes/LibraryDirectoryWatcher.h"

#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>

CORVELLA_LOG(lcLibraryWatcher, "LibraryWatcher")

namespace corvella {

LibraryDirectoryWatcher::LibraryDirectoryWatcher(QString directory, double latencySeconds, OnChange onChange,
                                                 std::unique_ptr<platform::FolderEventStream> stream)
    : directory_(std::move(directory)),
      latency_(latencySeconds),
      onChange_(std::move(onChange)),
      stream_(stream ? std::move(stream) : platform::FolderEventStream::makeInotify()) {
    const QString real = QFileInfo(directory_).canonicalFilePath();
    resolvedRoot_ = real.isEmpty() ? directory_ : real;
    if (resolvedRoot_.size() > 1 && resolvedRoot_.endsWith(u'/')) resolvedRoot_.chop(1);
}

LibraryDirectoryWatcher::~LibraryDirectoryWatcher() {
    stop();
}

std::unique_ptr<LibraryDirectoryWatcher> LibraryDirectoryWatcher::startOnMainThread(const QString& directory,
                                                                                    QObject* owner, OnChange apply) {
    tessaline::Paths::makePrivateFolder(directory);  // a failure is the watcher's to report
    QPointer<QObject> guard(owner);
    auto watcher = std::make_unique<LibraryDirectoryWatcher>(
        directory, 0.2, [guard, apply = std::move(apply)](const FolderChange& change) {
            // Delivered on the watcher's thread; the libraries live on the main thread.
            QMetaObject::invokeMethod(
                qApp,
                [guard, apply, change] {
                    if (guard) apply(change);
                },
                Qt::QueuedConnection);
        });
    watcher->start();
    return watcher;
}

void LibraryDirectoryWatcher::start() {
    if (watching_) return;
    const QString real = QFileInfo(directory_).canonicalFilePath();
    if (!real.isEmpty()) resolvedRoot_ = real;
    const bool started = stream_->start(resolvedRoot_, std::chrono::milliseconds(qRound(latency_ * 1000)),
                                        [this](const platform::FolderEventBatch& batch) { handle(batch); });
    if (!started) {
        qCCritical(lcLibraryWatcher, "could not watch the library folder");
        return;
    }
    watching_ = true;
}

void LibraryDirectoryWatcher::stop() {
    if (!watching_) return;
    watching_ = false;
    stream_->stop();
}

void LibraryDirectoryWatcher::handle(const platform::FolderEventBatch& batch) {
    if (batch.rescan) {
        onChange_(FolderChange::all());
        return;
    }
    const QString prefix = resolvedRoot_ + u'/';
    const QString base = directory_.endsWith(u'/') ? directory_.chopped(1) : directory_;
    QStringList files;
    for (QString path : batch.paths) {
        if (path.size() > 1 && path.endsWith(u'/')) path.chop(1);
        if (!path.startsWith(prefix)) continue;
        files.append(base + u'/' + path.mid(prefix.size()));
    }
    if (!files.isEmpty()) onChange_(FolderChange::of(files));
}

}  // namespace corvella
