#pragma once

// How loaded the machine was while a bench measured: a figure taken beside other builds is judged by it.
// The load average says how many were waiting to run; the busy cores say how much of the machine other
// work took during the very interval measured, on every core and on the cores this bench may run on
// (those `taskset` gave it), less what the bench's own processes used.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace bench {

// "0.52 0.61 0.70": the 1, 5 and 15-minute load averages.
inline QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').mid(0, 3).join(' ') : QByteArray("?");
}

// The processes below `pid` (children, their children, ...), from /proc.
inline QList<qint64> descendants(qint64 pid) {
    QHash<qint64, QList<qint64>> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 candidate = entry.toLongLong(&number);
        if (!number) continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(candidate));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        // "pid (name) state ppid ...": the name may hold spaces, so read after its closing parenthesis.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1) children[fields[1].toLongLong()] << candidate;
    }
    QList<qint64> found;
    QList<qint64> next{pid};
    while (!next.isEmpty()) {
        const QList<qint64> below = children.value(next.takeFirst());
        found << below;
        next << below;
    }
    return found;
}

// The CPU time a process has used (all its threads), in clock ticks; 0 once it is gone.
inline quint64 processTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) return 0;
    const QByteArray line = stat.readAll();
    // After the name: state is field 3 of the line, utime and stime fields 14 and 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields[11].toULongLong() + fields[12].toULongLong() : 0;
}

// The cores this process may run on (all of them unless `taskset` or the like narrowed it).
inline std::vector<int> usableCores() {
    std::vector<int> cores;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
        for (int core = 0; core < CPU_SETSIZE; ++core)
            if (CPU_ISSET(core, &allowed)) cores.push_back(core);
    return cores;
}

// Measures what the rest of the machine did between `start` and `stop`. "Ours" is every process below
// this bench's parent (the script that started the display, the buses, the tray host, the bench and
// the application); each is read at both ends, so call `stop` before ending the application.
class MachineLoad {
public:
    MachineLoad() : ours_(usableCores()) {}

    struct Interval {
        int cores = 0;           // on the machine
        int benchCores = 0;      // this bench may run on
        double othersBusy = 0;   // cores' worth of time others took, machine-wide
        double othersOnBench = 0;  // the same on the bench's cores
        double oursBusy = 0;     // cores' worth the bench's own processes took
        QByteArray loadAtEnd;
    };

    void start() {
        at_ = read();
        startedAt_ = std::chrono::steady_clock::now();
    }
    Interval stop() {
        const Sample now = read();
        Interval result;
        result.cores = int(now.cores.size());
        result.benchCores = int(ours_.size());
        result.loadAtEnd = loadAverage();
        // Per core, the share of its time it was busy; summed, the cores' worth kept busy.
        double busy = 0, busyOnBench = 0;
        for (size_t core = 0; core < now.cores.size() && core < at_.cores.size(); ++core) {
            const double all = double(now.cores[core].all - at_.cores[core].all);
            if (all <= 0) continue;
            const double share = double(now.cores[core].busy - at_.cores[core].busy) / all;
            busy += share;
            if (std::find(ours_.begin(), ours_.end(), int(core)) != ours_.end()) busyOnBench += share;
        }
        quint64 ticks = 0;
        for (auto it = now.processes.cbegin(); it != now.processes.cend(); ++it)
            ticks += it.value() - std::min(it.value(), at_.processes.value(it.key()));
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - startedAt_).count();
        result.oursBusy = seconds > 0 ? double(ticks) / double(sysconf(_SC_CLK_TCK)) / seconds : 0;
        // Ours run only on the bench's cores (they inherit its affinity).
        result.othersBusy = std::max(0.0, busy - result.oursBusy);
        result.othersOnBench = std::max(0.0, busyOnBench - result.oursBusy);
        return result;
    }

    // "others kept 5.8 of 8 cores busy (0.1 of the 2 this bench runs on); the bench's own processes 1.1;
    // load average 6.1 5.2 3.0"
    static QString describe(const Interval& interval) {
        return QStringLiteral("others kept %1 of %2 cores busy (%3 of the %4 this bench runs on), its own processes %5; "
                              "load average %6")
            .arg(interval.othersBusy, 0, 'f', 1)
            .arg(interval.cores)
            .arg(interval.othersOnBench, 0, 'f', 1)
            .arg(interval.benchCores)
            .arg(interval.oursBusy, 0, 'f', 1)
            .arg(QString::fromLatin1(interval.loadAtEnd));
    }

private:
    struct Core {
        quint64 busy = 0;
        quint64 all = 0;
    };
    struct Sample {
        std::vector<Core> cores;
        QHash<qint64, quint64> processes;  // ticks of each of ours
    };

    static Sample read() {
        Sample sample;
        QFile stat(QStringLiteral("/proc/stat"));
        if (stat.open(QIODevice::ReadOnly)) {
            // "cpuN user nice system idle iowait irq softirq steal ...": idle and iowait are the idle ones.
            for (const QByteArray& line : stat.readAll().split('\n')) {
                if (!line.startsWith("cpu") || line.startsWith("cpu ")) continue;
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() < 9) continue;
                const size_t core = fields[0].mid(3).toULong();
                if (sample.cores.size() <= core) sample.cores.resize(core + 1);
                Core& times = sample.cores[core];
                for (int i = 1; i <= 8; ++i) {
                    const quint64 ticks = fields[i].toULongLong();
                    times.all += ticks;
                    if (i != 4 && i != 5) times.busy += ticks;
                }
            }
        }
        for (const qint64 pid : descendants(getppid())) sample.processes.insert(pid, processTicks(pid));
        return sample;
    }

    std::vector<int> ours_;
    Sample at_;
    std::chrono::steady_clock::time_point startedAt_;
};

}  // namespace bench
