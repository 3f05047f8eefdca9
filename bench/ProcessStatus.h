#pragma once

#include <QByteArray>
#include <QFile>

#include <ctime>

namespace bench {

// A memory line of this process's /proc status, in MB: "VmRSS:" (resident now) or "VmHWM:" (the peak
// since the last reset through /proc/self/clear_refs); 0 when it cannot be read.
inline double statusMB(const char* field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toDouble() / 1024;
    return 0;
}

// The CPU time the calling thread has used, in ms: what it spent working rather than waiting.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

}  // namespace bench
