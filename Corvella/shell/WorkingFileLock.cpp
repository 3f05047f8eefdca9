#include "Corvella/shell/WorkingFileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QFile>

namespace corvella {

std::unique_ptr<WorkingFileLock> WorkingFileLock::make(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<WorkingFileLock>(new WorkingFileLock(fd));
}

WorkingFileLock::~WorkingFileLock() {
    ::close(descriptor_);
}

}  // namespace corvella
