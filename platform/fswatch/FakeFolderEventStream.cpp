#include "platform/fswatch/FolderEventStream.h"

namespace platform {

bool FakeFolderEventStream::start(const QString& r, std::chrono::milliseconds, Handler handler) {
    if (failStart) return false;
    root = r;
    handler_ = std::move(handler);
    return true;
}

void FakeFolderEventStream::stop() {
    handler_ = nullptr;
}

void FakeFolderEventStream::deliver(const FolderEventBatch& batch) {
    if (!handler_) return;
    Handler h = handler_;
    delivering_ = true;
    h(batch);
    delivering_ = false;
}

}  // namespace platform
