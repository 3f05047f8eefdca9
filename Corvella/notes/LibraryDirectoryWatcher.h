#pragma once

#include "Corvella/notes/LibraryFolder.h"
#include "platform/fswatch/FolderEventStream.h"

#include <functional>
#include <memory>

class QObject;

namespace corvella {

// Watches one library folder and reports, on the watch's own thread, the changed paths under it
// (as paths under the folder given, even when that is reached through a symbolic link) or that
// everything must be read again.
class LibraryDirectoryWatcher {
public:
    using OnChange = std::function<void(const FolderChange&)>;

    LibraryDirectoryWatcher(QString directory, double latencySeconds, OnChange onChange,
                            std::unique_ptr<platform::FolderEventStream> stream = nullptr);
    ~LibraryDirectoryWatcher();

    // A started watcher of `directory` (made a private folder first) that hands each change to
    // `apply` on the main thread, for as long as `owner` lives. How the libraries follow their folders.
    static std::unique_ptr<LibraryDirectoryWatcher> startOnMainThread(const QString& directory, QObject* owner,
                                                                      OnChange apply);

    void start();
    // Safe from any thread, including from inside `onChange`.
    void stop();
    bool isWatching() const { return watching_; }
    const QString& directory() const { return directory_; }

private:
    void handle(const platform::FolderEventBatch& batch);

    QString directory_;
    QString resolvedRoot_;
    double latency_;
    OnChange onChange_;
    std::unique_ptr<platform::FolderEventStream> stream_;
    bool watching_ = false;
};

}  // namespace corvella
