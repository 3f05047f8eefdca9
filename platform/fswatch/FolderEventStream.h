#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

// One coalesced delivery of a folder watch: the absolute paths that changed under the watched folder
// (folder paths as the watch saw them, the root included), or a request to read everything again
// because events were lost, watches ran out, or the root itself was moved or deleted.
struct FolderEventBatch {
    QStringList paths;
    bool rescan = false;
};

// A recursive watch of one folder. Batches are delivered on the stream's own thread, one at a time.
class FolderEventStream {
public:
    using Handler = std::function<void(const FolderEventBatch&)>;
    virtual ~FolderEventStream() = default;

    // Starts watching `root` and everything below it (the folders below from the stream's thread, just
    // after); events within `latency` of the first one of a batch are delivered together. Answers false
    // when the watch cannot be set up.
    virtual bool start(const QString& root, std::chrono::milliseconds latency, Handler handler) = 0;
    // No batch is delivered after this returns (when called from the handler, after the handler returns).
    virtual void stop() = 0;
    // True on the thread that delivers batches.
    virtual bool isDeliveryThread() const = 0;

    // inotify, adding watches for folders created later.
    static std::unique_ptr<FolderEventStream> makeInotify();
};

// Delivers what the test hands it, synchronously on the calling thread.
class FakeFolderEventStream : public FolderEventStream {
public:
    bool start(const QString& root, std::chrono::milliseconds latency, Handler handler) override;
    void stop() override;
    bool isDeliveryThread() const override { return delivering_; }

    void deliver(const FolderEventBatch& batch);
    bool running() const { return static_cast<bool>(handler_); }
    QString root;
    bool failStart = false;

private:
    Handler handler_;
    bool delivering_ = false;
};

}  // namespace platform
