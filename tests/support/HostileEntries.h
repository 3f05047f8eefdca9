#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>
#include <functional>
#include <vector>

namespace testsupport {

// What another program may leave where the application keeps one of its own files.
struct HostileEntry {
    const char* name;
    // Puts the entry at `path`; `outside` is a regular file outside the folder for a link to lead to.
    std::function<bool(const QString& path, const QString& outside)> place;
};

inline std::vector<HostileEntry> hostileEntries() {
    return {
        {"a FIFO",
         [](const QString& path, const QString&) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a link to a file outside",
         [](const QString& path, const QString& outside) { return QFile::link(outside, path); }},
        {"a link to /dev/zero",
         [](const QString& path, const QString&) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
    };
}

}  // namespace testsupport
