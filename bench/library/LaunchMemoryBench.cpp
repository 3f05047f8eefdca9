// Peak memory of the application's launch over a library of 1,000 notes, one of them a valid meeting note
// of about 60 MB (a long transcript), against the same library without it. The application itself is
// started (offscreen, private home), once to record its build and once measured: the figure is the
// launched process's peak resident size (VmHWM) once it has settled. The browser bridge, which reads the
// same library in a process of its own, is measured the same way.
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/RecordFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <csignal>
#include <vector>

using namespace corvella;

namespace {

constexpr int noteCount = 1000;
constexpr qint64 largeNoteBytes = 60LL * 1000 * 1000;

QString appPath() {
    const QString given = qEnvironmentVariable("CORVELLA_LAUNCH_BENCH_APP");
    if (!given.isEmpty()) return given;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../Corvella/corvella");
}

// A private home with a library that has been through onboarding.
struct Home {
    // CORVELLA_LAUNCH_BENCH_HOME keeps the home where it says, to start the application again by hand
    // (under a heap profiler, say).
    QTemporaryDir dir{qEnvironmentVariableIsEmpty("CORVELLA_LAUNCH_BENCH_HOME")
                          ? QDir::tempPath() + QStringLiteral("/bench_launch_memory-XXXXXX")
                          : qEnvironmentVariable("CORVELLA_LAUNCH_BENCH_HOME") + QStringLiteral("/home-XXXXXX")};
    QString data = dir.path() + QStringLiteral("/.local/share");
    QString config = dir.path() + QStringLiteral("/.config");
    QString runtime = dir.path() + QStringLiteral("/run");

    explicit Home(bool withLargeNote) {
        dir.setAutoRemove(qEnvironmentVariableIsEmpty("CORVELLA_LAUNCH_BENCH_HOME"));
        QDir().mkpath(config + QStringLiteral("/Corvella"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile prefs(config + QStringLiteral("/Corvella/com.corvella.app.conf"));
        prefs.open(QIODevice::WriteOnly);
        prefs.write("[General]\nhas_completed_onboarding=true\n");
        prefs.close();

        const NoteStore store{data + QStringLiteral("/Corvella/Notes"), false};
        LibraryFolder folder(false);
        const QDateTime start = QDateTime::fromSecsSinceEpoch(1767225600, Qt::UTC);
        for (int i = 0; i < noteCount; ++i) {
            Note n;
            n.kind = i % 5 == 0 ? NoteKind::meeting : NoteKind::memo;
            n.title = QStringLiteral("Note number %1 about the plan").arg(i);
            n.createdAt = n.updatedAt = start.addSecs(i * 600);
            n.body = QStringLiteral("Body of the note with a few sentences of text. ").repeated(4);
            const bool large = withLargeNote && i == noteCount / 2;
            // About 175 bytes of JSON a segment: 340,000 segments make the 60 MB note.
            const int segments = large ? int(largeNoteBytes / 175) : 20;
            n.transcript.reserve(segments);
            for (int s = 0; s < segments; ++s)
                n.transcript.append(NoteSegment{QUuid::createUuid(),
                                                QStringLiteral("Spoken words of segment %1, some more of them.").arg(s),
                                                s * 3.0, s * 3.0 + 2.5, std::nullopt});
            RecordFiles::write(n, store, folder);
        }
    }

    QProcessEnvironment environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), dir.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), data);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        env.insert(QStringLiteral("XDG_CACHE_HOME"), dir.path() + QStringLiteral("/.cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return env;
    }
};

qint64 statusKilobytes(qint64 pid, const QByteArray& field) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the application with `arguments` and follows its peak for at least `leastMs` and until it has
// not grown for `stillMs`; then closes its input and asks it to quit. Answers the peak in kilobytes, or
// -1 when the process ended first.
qint64 peakOf(const Home& home, const QStringList& arguments, int leastMs, int stillMs) {
    QProcess app;
    app.setProcessEnvironment(home.environment());
    app.setProcessChannelMode(QProcess::MergedChannels);
    app.setStandardOutputFile(home.dir.path() + QStringLiteral("/app.log"), QIODevice::Append);
    app.start(appPath(), arguments);
    if (!app.waitForStarted(10000)) return -1;
    QElapsedTimer total, still;
    total.start();
    still.start();
    qint64 peak = 0;
    while (total.elapsed() < 120000 && (total.elapsed() < leastMs || still.elapsed() < stillMs)) {
        QThread::msleep(50);
        const qint64 now = statusKilobytes(app.processId(), "VmHWM");
        if (now < 0) return -1;
        if (now > peak) {
            peak = now;
            still.restart();
        }
    }
    app.closeWriteChannel();
    if (!app.waitForFinished(2000)) {
        ::kill(pid_t(app.processId()), SIGTERM);
        if (!app.waitForFinished(10000)) {
            app.kill();
            app.waitForFinished();
        }
    }
    return peak;
}

// The application's launch: its warm-ups start some seconds in, so it is followed for 20 seconds at least.
qint64 launchPeak(const Home& home) {
    return peakOf(home, {}, 20000, 8000);
}

// The browser bridge over the same library, a process of its own for each capture from the browser: it
// reads the library at its start and then waits for its input.
void BM_BridgePeakMemory(benchmark::State& state) {
    const bool withLargeNote = state.range(0) != 0;
    Home home(withLargeNote);
    qint64 peak = 0;
    for (auto _ : state)
        peak = peakOf(home, {QStringLiteral("chrome-extension://cfkmbgpnlhdabjeoiaafgjnmpkehnjoi/")}, 3000, 3000);
    if (peak < 0) state.SkipWithError("the bridge ended before its input did; see app.log in its home");
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.SetLabel(withLargeNote ? "1,000 notes, one of 60 MB" : "1,000 ordinary notes");
}
BENCHMARK(BM_BridgePeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

void BM_LaunchPeakMemory(benchmark::State& state) {
    const bool withLargeNote = state.range(0) != 0;
    Home home(withLargeNote);
    // The first launch of a build is no plain launch (it opens no library window): it records the build.
    if (launchPeak(home) < 0) {
        state.SkipWithError("the application did not start; see app.log in its home");
        return;
    }
    qint64 peak = 0;
    for (auto _ : state) peak = launchPeak(home);
    if (peak < 0) state.SkipWithError("the application ended during its launch");
    state.counters["peak_MB"] = double(peak) / 1024.0;
    state.SetLabel(withLargeNote ? "1,000 notes, one of 60 MB" : "1,000 ordinary notes");
}
BENCHMARK(BM_LaunchPeakMemory)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
