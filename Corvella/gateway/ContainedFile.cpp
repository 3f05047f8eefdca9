#include "Corvella/gateway/ContainedFile.h"

#include "Corvella/gateway/RemoteOperations.h"

#include <QFile>
#include <cerrno>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace corvella::gateway {

namespace {

QString realPathOfDescriptor(int fd) {
    char buffer[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t n = ::readlink(link.constData(), buffer, sizeof buffer);
    return n > 0 ? QFile::decodeName(QByteArray(buffer, n)) : QString();
}

}  // namespace

ContainedFile::ContainedFile(const QString& folder, const QString& path, int flags, mode_t mode) {
    if (!RemoteOperations::isInside(path, folder)) {
        error_ = EACCES;
        return;
    }
    QString relative = path.mid(folder.size());
    while (relative.startsWith(u'/')) relative.remove(0, 1);
    if (relative.isEmpty()) relative = QStringLiteral(".");

    const int dirFd = ::open(QFile::encodeName(folder).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error_ = errno;
        return;
    }
    open_how how{};
    how.flags = static_cast<__u64>(flags | O_CLOEXEC);
    how.mode = (flags & O_CREAT) ? mode : 0;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const QByteArray rel = QFile::encodeName(relative);
    int fd = static_cast<int>(::syscall(SYS_openat2, dirFd, rel.constData(), &how, sizeof how));
    if (fd < 0 && errno == ENOSYS) {
        fd = ::openat(dirFd, rel.constData(), flags | O_CLOEXEC, mode);
        if (fd >= 0 && !RemoteOperations::isInside(realPathOfDescriptor(fd), folder)) {
            ::close(fd);
            fd = -1;
            errno = EXDEV;
        }
    }
    error_ = fd < 0 ? errno : 0;
    fd_ = fd;
    ::close(dirFd);
}

bool ContainedFile::copyInto(int destination) const {
    char buffer[1 << 16];
    for (off_t offset = 0;;) {
        const ssize_t n = ::pread(fd_, buffer, sizeof buffer, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        offset += n;
        if (!writeAll(destination, buffer, n)) return false;
    }
}

bool ContainedFile::writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= n;
    }
    return true;
}

ContainedFile::~ContainedFile() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace corvella::gateway
