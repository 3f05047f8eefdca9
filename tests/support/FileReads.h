#pragma once

#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

// How many times each file in the folders given (not below them) was read, by path: opened and closed
// without a write (inotify's close-without-write). The kernel queues the event as the file is closed, so
// once a reader says it is done its reads are all in. Events beyond the kernel's queue are lost: `counts`
// is to be asked often enough, and `overflowed` tells when it was not.
class FileReads {
public:
    explicit FileReads(const QStringList& folders) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        for (const QString& folder : folders) {
            const int watch = inotify_add_watch(fd_, QFile::encodeName(folder).constData(), IN_CLOSE_NOWRITE);
            if (watch >= 0) watched_.insert(watch, folder);
        }
    }
    ~FileReads() { ::close(fd_); }
    FileReads(const FileReads&) = delete;
    FileReads& operator=(const FileReads&) = delete;

    // False when the watch could not be set up on every folder.
    bool watching(qsizetype folders) const { return fd_ >= 0 && watched_.size() == folders; }
    bool overflowed() const { return overflowed_; }

    // The reads since the watch began or the last `reset`.
    const QHash<QString, int>& counts() {
        alignas(inotify_event) char buffer[64 * 1024];
        ssize_t n;
        while ((n = ::read(fd_, buffer, sizeof buffer)) > 0) {
            for (const char* p = buffer; p < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                p += sizeof(inotify_event) + event->len;
                if (event->mask & IN_Q_OVERFLOW) overflowed_ = true;
                if (event->len > 0 && !(event->mask & IN_ISDIR))
                    ++counts_[watched_.value(event->wd) + u'/' + QFile::decodeName(event->name)];
            }
        }
        return counts_;
    }
    void reset() {
        counts();
        counts_.clear();
        overflowed_ = false;
    }

private:
    int fd_;
    QHash<int, QString> watched_;
    QHash<QString, int> counts_;
    bool overflowed_ = false;
};

}  // namespace testsupport
