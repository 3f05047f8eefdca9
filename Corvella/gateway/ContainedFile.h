#pragma once

#include <sys/types.h>
#include <QString>
#include <QtGlobal>

namespace corvella::gateway {

// Opens a file the path check placed inside a folder, relative to that folder, so that a link
// swapped in after the check cannot lead out of it (openat2 with RESOLVE_BENEATH; where the
// kernel lacks it, the opened descriptor's real path is checked instead).
class ContainedFile {
public:
    ContainedFile() = default;
    // `folder` and `path` are absolute and link-free; `path` lies inside `folder`.
    ContainedFile(const QString& folder, const QString& path, int flags, mode_t mode = 0);
    ~ContainedFile();
    ContainedFile(ContainedFile&& other) noexcept : fd_(other.fd_), error_(other.error_) { other.fd_ = -1; }
    ContainedFile& operator=(ContainedFile&&) = delete;
    ContainedFile(const ContainedFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    int error() const { return error_; }  // errno of a failed open
    // A path that names the open file itself, for readers that only take paths.
    QString procPath() const { return QStringLiteral("/proc/self/fd/%1").arg(fd_); }
    // Copies the whole file, from its start, to `destination`; false when a read or write failed.
    bool copyInto(int destination) const;
    // Writes all of `data`, across short writes; false when a write failed.
    static bool writeAll(int fd, const char* data, qsizetype size);

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace corvella::gateway
