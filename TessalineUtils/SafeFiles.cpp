#include "TessalineUtils/SafeFiles.h"

#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace tessaline {

namespace {

QString systemError(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

FileReadError damaged(const QString& message) {
    return {FileReadError::Kind::damaged, message};
}

// The path with every link resolved; none (errno set) when some part of it does not resolve.
std::optional<QByteArray> resolved(const QByteArray& path) {
    char buffer[PATH_MAX];
    if (!::realpath(path.constData(), buffer)) return std::nullopt;
    return QByteArray(buffer);
}

// The random part of a temporary file's name: a 64-bit number in base 36, thirteen lower-case letters and
// digits, fewer than ten about once in 180,000 names.
QByteArray temporarySuffix() {
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

bool isTemporaryOf(QByteArrayView name, QByteArrayView suffix) {
    const qsizetype dot = name.lastIndexOf('.');
    if (dot <= 0) return false;
    const QByteArrayView random = name.sliced(dot + 1), final = name.first(dot);
    // A name of our own far more often than a name a person gives (".bak", ".orig").
    if (random.size() < 10 || random.size() > 13 || final.size() <= suffix.size() || !final.endsWith(suffix)) return false;
    return std::all_of(random.begin(), random.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// The prefix and the six letters or digits mkdtemp puts in.
bool isPrivateTempName(QByteArrayView name) {
    const QByteArrayView prefix(privateTempPrefix);
    if (name.size() != prefix.size() + 6 || !name.startsWith(prefix)) return false;
    return std::all_of(name.begin() + prefix.size(), name.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// The mark `markPrivateTempFolder` leaves: the folder's name and identity when it was made, so that neither
// a folder a person named alike nor a copy of ours (another inode) passes for one.
constexpr char privateTempMarkName[] = ".corvella-made-here";

QByteArray privateTempMark(QByteArrayView folderName, const struct stat& folder) {
    return "made by Corvella for one run\n" + folderName.toByteArray() + '\n' +
           QByteArray::number(quint64(folder.st_dev)) + ':' + QByteArray::number(quint64(folder.st_ino)) + '\n';
}

// True when the folder open as `folder` (named `name`, `st` its own stat) holds the mark made for it: a regular
// file of this user, read without following a link.
bool holdsPrivateTempMark(int folder, QByteArrayView name, const struct stat& st) {
    const int fd = ::openat(folder, privateTempMarkName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const QByteArray expected = privateTempMark(name, st);
    struct stat mark {};
    QByteArray read(expected.size() + 1, Qt::Uninitialized);
    ssize_t n = -1;
    if (::fstat(fd, &mark) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid() &&
        mark.st_size == expected.size()) {
        do n = ::read(fd, read.data(), size_t(read.size()));
        while (n < 0 && errno == EINTR);
    }
    ::close(fd);
    return n == expected.size() && read.first(n) == expected;
}

bool liesInside(const QByteArray& realFolder, const QByteArray& realPath, bool orIs) {
    if (orIs && realPath == realFolder) return true;
    if (realFolder == "/") return realPath.size() > 1;
    return realPath.size() > realFolder.size() && realPath.startsWith(realFolder) && realPath[realFolder.size()] == '/';
}

}  // namespace

std::expected<int, FileReadError> openFileInside(const QString& folder, const QString& path, qint64 limit) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(encoded.constData(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return std::unexpected(FileReadError{FileReadError::Kind::missing, {}});
        return std::unexpected(damaged(systemError(errno)));
    }
    const std::optional<QByteArray> real = resolved(encoded);
    if (!real) return std::unexpected(damaged(QStringLiteral("a link that leads nowhere: %1").arg(systemError(errno))));
    if (!folder.isEmpty()) {
        const std::optional<QByteArray> realFolder = resolved(QFile::encodeName(folder));
        if (!realFolder || !liesInside(*realFolder, *real, false))
            return std::unexpected(damaged(QStringLiteral("a link to a file outside its folder")));
    }
    // Non-blocking so that a FIFO cannot hold the open; no link followed, so a link put in its place
    // since it was resolved is refused rather than followed.
    const int fd = ::open(real->constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return std::unexpected(FileReadError{FileReadError::Kind::missing, {}});
        return std::unexpected(damaged(systemError(errno)));
    }
    if (::fstat(fd, &st) != 0) {
        const QString error = systemError(errno);
        ::close(fd);
        return std::unexpected(damaged(error));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(damaged(QStringLiteral("not a regular file")));
    }
    if (st.st_size > limit) {
        ::close(fd);
        return std::unexpected(damaged(QStringLiteral("larger than %1 bytes").arg(limit)));
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags == -1 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == -1) {
        const QString error = systemError(errno);
        ::close(fd);
        return std::unexpected(damaged(error));
    }
    return fd;
}

std::expected<QByteArray, FileReadError> readFileInside(const QString& folder, const QString& path, qint64 limit) {
    const auto opened = openFileInside(folder, path, limit);
    if (!opened) return std::unexpected(opened.error());
    const int fd = *opened;
    struct stat st {};
    ::fstat(fd, &st);
    // Sized by the file as it was opened, plus the byte that shows its end without a second buffer; a file
    // that grows meanwhile is read in chunks up to one byte past the limit, which tells it from one that
    // ends exactly there.
    QByteArray data(qsizetype(std::min<qint64>(limit + 1, st.st_size + 1)), Qt::Uninitialized);
    qint64 used = 0;
    std::optional<QString> failure;
    for (;;) {
        if (used == data.size()) {
            if (used > limit) {
                failure = QStringLiteral("larger than %1 bytes").arg(limit);
                break;
            }
            data.resize(qsizetype(std::min<qint64>(limit + 1, used + 65536)));
        }
        const ssize_t n = ::read(fd, data.data() + used, size_t(data.size() - used));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = systemError(errno);
            break;
        }
        if (n == 0) break;
        used += n;
    }
    ::close(fd);
    if (failure) return std::unexpected(damaged(*failure));
    data.truncate(qsizetype(used));
    return data;
}

std::expected<QByteArray, FileReadError> readRecordFile(const QString& path, qint64 limit) {
    return readFileInside(QFileInfo(path).absolutePath(), path, limit);
}

std::optional<QString> writeFileAtomicallyInside(const QString& folder, const QString& path, const QByteArray& data,
                                                 int permissions) {
    return writeFileAtomicallyInside(folder, path, data, permissions, {});
}

std::optional<QString> writeFileAtomicallyInside(const QString& folder, const QString& path, const QByteArray& data,
                                                 int permissions,
                                                 const std::function<std::optional<QString>()>& beforeRename) {
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (!Paths::isPlainComponent(name)) return QStringLiteral("not a file name: %1").arg(path);
    const std::optional<QByteArray> realDirectory = resolved(QFile::encodeName(info.absolutePath()));
    if (!realDirectory) return QStringLiteral("%1: %2").arg(info.absolutePath(), systemError(errno));
    const std::optional<QByteArray> realFolder = resolved(QFile::encodeName(folder));
    if (!realFolder) return QStringLiteral("%1: %2").arg(folder, systemError(errno));
    if (!liesInside(*realFolder, *realDirectory, true))
        return QStringLiteral("%1 leads outside %2").arg(info.absolutePath(), folder);
    const int directory = ::open(realDirectory->constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) return QStringLiteral("%1: %2").arg(info.absolutePath(), systemError(errno));

    const QByteArray finalName = QFile::encodeName(name);
    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = finalName + '.' + temporarySuffix();
        fd = ::openat(directory, temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const QString error = systemError(errno);
        ::close(directory);
        return QStringLiteral("cannot create a file beside %1: %2").arg(name, error);
    }
    std::optional<QString> failure;
    for (qint64 written = 0; written < data.size() && !failure;) {
        const ssize_t n = ::write(fd, data.constData() + written, size_t(data.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0)
            failure = systemError(errno);
        else
            written += n;
    }
    // fchmod is not narrowed by the umask, so the file gets exactly the mode asked for.
    if (!failure && ::fchmod(fd, mode_t(permissions)) != 0) failure = systemError(errno);
    if (!failure && ::fsync(fd) != 0) failure = systemError(errno);
    if (::close(fd) != 0 && !failure) failure = systemError(errno);
    if (!failure && beforeRename) failure = beforeRename();
    // rename replaces whatever the name held, a link included, and never touches a link's target.
    if (!failure && ::renameat(directory, temporary.constData(), directory, finalName.constData()) != 0)
        failure = systemError(errno);
    if (failure) ::unlinkat(directory, temporary.constData(), 0);
    ::close(directory);
    return failure;
}

namespace {

constexpr int lockStepMs = 5;
std::atomic<int> lockBoundMs{2000};

// End-to-end tests stop a copy of the application inside its write of one folder, with the lock held, as a
// SIGSTOP or a hung disk would: CORVELLA_TEST_STOP_WRITING_IN names the folder, and the first write there
// stops the whole process until it is sent SIGCONT. Unset (as always outside those tests), nothing happens.
void stopHereWhenAsked(const QString& folder) {
    static const QByteArray asked = qgetenv("CORVELLA_TEST_STOP_WRITING_IN");
    static std::atomic<bool> spent{false};
    if (asked.isEmpty() || spent.load()) return;
    const QString wanted = QFileInfo(QFile::decodeName(asked)).canonicalFilePath();
    if (wanted.isEmpty() || QFileInfo(folder).canonicalFilePath() != wanted || spent.exchange(true)) return;
    ::raise(SIGSTOP);
}

}  // namespace

void FolderWriteLock::setBound(int milliseconds) {
    lockBoundMs.store(std::max(lockStepMs, milliseconds));
}

int FolderWriteLock::bound() {
    return lockBoundMs.load();
}

FolderWriteLock::FolderWriteLock(const QString& folder, bool wait) {
    fd_ = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Another copy holds it for one write at a time; past the bound it is taken as busy.
    const int tries = lockBoundMs.load() / lockStepMs;
    for (int i = 0; i < tries; ++i) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
            held_ = true;
            stopHereWhenAsked(folder);
            return;
        }
        if (errno != EWOULDBLOCK || !wait) return;
        ::usleep(lockStepMs * 1000);
    }
    busy_ = true;
}

FolderWriteLock::~FolderWriteLock() {
    if (fd_ >= 0) ::close(fd_);
}

int removeLeftoverWrites(const QString& folder, const QString& suffix, qint64 olderThanSeconds) {
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) return 0;
    DIR* dir = ::fdopendir(directory);
    if (!dir) {
        ::close(directory);
        return 0;
    }
    const QByteArray wanted = QFile::encodeName(suffix);
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const QByteArrayView name(entry->d_name);
        if (!isTemporaryOf(name, wanted)) continue;
        struct stat st {};
        if (::fstatat(directory, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Made by this user, and with no more than the owner's rights, as every temporary file is made.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
            now - st.st_mtime < olderThanSeconds)
            continue;
        if (::unlinkat(directory, entry->d_name, 0) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

int removeStaleTempFolders(qint64 olderThanSeconds, const QString& parent) {
    const QString folder = parent.isEmpty() ? QDir::tempPath() : parent;
    const int directory = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (directory < 0) return 0;
    DIR* dir = ::fdopendir(directory);
    if (!dir) {
        ::close(directory);
        return 0;
    }
    const time_t now = ::time(nullptr);
    int removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isPrivateTempName(QByteArrayView(entry->d_name))) continue;
        struct stat st {};
        if (::fstatat(directory, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (!S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 ||
            now - st.st_mtime < olderThanSeconds)
            continue;
        const int held = ::openat(directory, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (held < 0) continue;
        // Only a folder that says it was made by a run of ours: name, owner, mode and age fit a person's
        // folders too. A running process holds its folder's lock: taken here only when none does, and kept
        // while it goes.
        struct stat opened {};
        if (::fstat(held, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino &&
            holdsPrivateTempMark(held, QByteArrayView(entry->d_name), opened) &&
            ::flock(held, LOCK_EX | LOCK_NB) == 0) {
            // Inside a folder only this user can write to; links in it are removed, never followed.
            const QString path = folder + u'/' + QFile::decodeName(entry->d_name);
            if (QDir(path).removeRecursively()) ++removed;
        }
        ::close(held);
    }
    ::closedir(dir);
    return removed;
}

bool markPrivateTempFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    const int directory = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (directory < 0) return false;
    struct stat st {};
    bool marked = false;
    if (::fstat(directory, &st) == 0) {
        const QByteArray mark = privateTempMark(QFile::encodeName(QFileInfo(folder).fileName()), st);
        const int fd =
            ::openat(directory, privateTempMarkName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            marked = ::write(fd, mark.constData(), size_t(mark.size())) == mark.size();
            marked = ::close(fd) == 0 && marked;
        }
    }
    ::close(directory);
    return marked;
}

}  // namespace tessaline
