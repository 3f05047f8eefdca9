#pragma once

#include <sys/stat.h>
#include <QHashFunctions>
#include <QString>
#include <optional>

namespace tessaline {

// The identity of one version of a file: a rename gives a new inode, and two writes within one coarse
// timestamp still differ in nanoseconds or size.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedNs = 0;
    qint64 size = 0;
    bool operator==(const FileStamp&) const = default;

    static FileStamp of(const struct stat& st) {
        return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec,
                qint64(st.st_size)};
    }
    // None when the path cannot be stat'ed (links followed).
    static std::optional<FileStamp> of(const QString& path);
};

inline size_t qHash(const FileStamp& s, size_t seed = 0) {
    return qHashMulti(seed, s.device, s.inode, s.modifiedNs, s.size);
}

}  // namespace tessaline
