#include "platform/fswatch/FolderEventStream.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <atomic>
#include <cerrno>
#include <thread>

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr uint32_t watchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                               IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// While watches are exhausted, everything is read again at this pace.
constexpr int degradedRescanMs = 2000;

class InotifyFolderEventStream final : public FolderEventStream {
public:
    ~InotifyFolderEventStream() override {
        stop();
        if (thread_.joinable()) {
            if (thread_.get_id() == std::this_thread::get_id()) {
                thread_.detach();  // its loop may still poll them: the descriptors are left open
                return;
            }
            thread_.join();
        }
        closeDescriptors();
    }

    bool start(const QString& root, std::chrono::milliseconds latency, Handler handler) override {
        if (running_) return true;
        if (thread_.joinable()) thread_.join();
        closeDescriptors();
        inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (inotify_ < 0) return false;
        wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (wake_ < 0) {
            closeDescriptors();
            return false;
        }
        root_ = QDir::cleanPath(root);
        handler_ = std::move(handler);
        latency_ = latency;
        degraded_ = false;
        parentWatch_ = -1;
        paths_.clear();
        rootWatch_ = addWatch(root_);
        if (rootWatch_ < 0) {
            closeDescriptors();
            return false;
        }
        running_ = true;
        // The folders below are watched from the stream's thread: over a library of 10,000 notes adding
        // their watches took a second, which the caller (the main thread, at launch) must not wait for.
        thread_ = std::thread([this] {
            addTree(root_);
            loop();
        });
        return true;
    }

    void stop() override {
        if (!running_.exchange(false)) return;
        const uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(wake_, &one, sizeof one);
        if (isDeliveryThread()) return;  // the loop ends after the handler returns
        if (thread_.joinable()) thread_.join();
        closeDescriptors();
    }

    bool isDeliveryThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

private:
    int addWatch(const QString& dir) {
        const int wd = inotify_add_watch(inotify_, QFile::encodeName(dir).constData(), watchMask);
        if (wd < 0) {
            if (errno == ENOSPC || errno == ENOMEM) degraded_ = true;
            return -1;
        }
        paths_.insert(wd, dir);
        return wd;
    }

    // Watches every folder below `dir` (symbolic links not followed); answers the paths it found.
    void addTree(const QString& dir, QStringList* found = nullptr) {
        DIR* d = ::opendir(QFile::encodeName(dir).constData());
        if (!d) return;
        while (dirent* e = ::readdir(d)) {
            const char* name = e->d_name;
            if (!strcmp(name, ".") || !strcmp(name, "..")) continue;
            const QString path = dir + u'/' + QFile::decodeName(name);
            if (found) found->append(path);
            bool isDir = e->d_type == DT_DIR;
            if (e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isDir = ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            if (isDir && addWatch(path) >= 0) addTree(path, found);
        }
        ::closedir(d);
    }

    // Reads what is pending; answers false when the stream must end.
    void drainEvents(FolderEventBatch& batch) {
        alignas(inotify_event) char buffer[64 * 1024];
        while (true) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0) return;
            for (char* p = buffer; p < buffer + n;) {
                auto* ev = reinterpret_cast<inotify_event*>(p);
                p += sizeof(inotify_event) + ev->len;
                if (ev->mask & IN_Q_OVERFLOW) {
                    batch.rescan = true;
                    continue;
                }
                const QString dir = paths_.value(ev->wd);
                if (ev->mask & IN_IGNORED) {
                    paths_.remove(ev->wd);
                    if (ev->wd == rootWatch_) loseRoot(batch);
                    continue;
                }
                if (ev->wd == parentWatch_) {
                    regainRoot(batch);
                    continue;
                }
                if (dir.isEmpty()) continue;
                if ((ev->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) && ev->wd == rootWatch_) {
                    loseRoot(batch);
                    continue;
                }
                const QString path = ev->len > 0 ? dir + u'/' + QFile::decodeName(ev->name) : dir;
                batch.paths.append(path);
                if ((ev->mask & IN_ISDIR) && (ev->mask & (IN_CREATE | IN_MOVED_TO))) {
                    // Files may land in a new folder before its watch exists: report what is already there.
                    if (addWatch(path) >= 0) addTree(path, &batch.paths);
                }
            }
        }
    }

    // The root was deleted or moved away. The watches left follow the old folders, not the path: they
    // are dropped, and the parent is watched for a folder coming back at the root's path.
    void loseRoot(FolderEventBatch& batch) {
        batch.rescan = true;
        if (rootWatch_ < 0) return;
        for (auto it = paths_.cbegin(); it != paths_.cend(); ++it) inotify_rm_watch(inotify_, it.key());
        paths_.clear();
        rootWatch_ = -1;
        parentWatch_ = inotify_add_watch(inotify_, QFile::encodeName(QFileInfo(root_).path()).constData(),
                                         IN_CREATE | IN_MOVED_TO | IN_ONLYDIR);
        regainRoot(batch);  // it may be back already
    }

    // What happened while the root was away is unknown, so once it is back all is read again.
    void regainRoot(FolderEventBatch& batch) {
        if (rootWatch_ >= 0) return;
        const int wd = addWatch(root_);
        if (wd < 0) return;
        rootWatch_ = wd;
        if (parentWatch_ >= 0) inotify_rm_watch(inotify_, parentWatch_);
        parentWatch_ = -1;
        addTree(root_);
        batch.rescan = true;
    }

    void loop() {
        using clock = std::chrono::steady_clock;
        FolderEventBatch batch;
        std::optional<clock::time_point> deadline;
        auto lastDegradedRescan = clock::now();
        while (running_) {
            int timeout = -1;
            if (deadline)
                timeout = std::max<int>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - clock::now()).count());
            if (degraded_) timeout = timeout < 0 ? degradedRescanMs : std::min(timeout, degradedRescanMs);
            pollfd fds[2] = {{inotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
            const int ready = ::poll(fds, 2, timeout);
            if (!running_) break;
            if (ready > 0 && (fds[0].revents & POLLIN)) {
                const bool wasDegraded = degraded_;
                drainEvents(batch);
                if (degraded_ && !wasDegraded) batch.rescan = true;
                if (!deadline && (batch.rescan || !batch.paths.isEmpty())) deadline = clock::now() + latency_;
            }
            if (degraded_ && clock::now() - lastDegradedRescan >= std::chrono::milliseconds(degradedRescanMs)) {
                lastDegradedRescan = clock::now();
                batch.rescan = true;
                if (!deadline) deadline = clock::now();
            }
            if (deadline && clock::now() >= *deadline) {
                deadline.reset();
                FolderEventBatch out;
                std::swap(out, batch);
                if (out.rescan) out.paths.clear();
                handler_(out);
            }
        }
    }

    // Only once the loop has ended: a descriptor closed while `stop` may still write to it could be
    // reused by then, by a note file being saved.
    void closeDescriptors() {
        if (inotify_ >= 0) ::close(inotify_);
        if (wake_ >= 0) ::close(wake_);
        inotify_ = wake_ = -1;
    }

    QString root_;
    Handler handler_;
    std::chrono::milliseconds latency_{200};
    int inotify_ = -1;
    int wake_ = -1;
    int rootWatch_ = -1;
    int parentWatch_ = -1;
    bool degraded_ = false;
    QHash<int, QString> paths_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

}  // namespace

std::unique_ptr<FolderEventStream> FolderEventStream::makeInotify() {
    return std::make_unique<InotifyFolderEventStream>();
}

}  // namespace platform
