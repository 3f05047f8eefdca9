// Call detection and calendar costs.
// - One detector evaluation with 50 recording clients: against a private PulseAudio server with 50
//   recorders (the server round trips and the /proc and desktop-entry lookups of each), and over a
//   fixed list of the same 50 processes (the lookups alone). "cold" indexes the desktop entries first.
// - One calendar reload of the 48 hours around now from an iCalendar folder of 5,000 daily events that
//   began a year ago (parsing, repeat expansion, meeting rules). The reading runs on the monitor's worker:
//   "Time" is the wall time from asking to the lists taken in, "CPU" the main thread's share of it.
// - One read of a calendar file of 15 MB (the largest read) and of 110 MB (a million events, not read): the
//   peak memory the read added and what it kept after.
#include "Corvella/calls/CalendarMonitor.h"
#include "Corvella/calls/CallDetector.h"
#include "bench/ProcessStatus.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "tests/Corvella/capture/e2e/PrivatePulse.h"

#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <list>
#include <memory>

using namespace corvella::calls;
using namespace std::chrono_literals;

namespace {

constexpr int kClients = 50;

// 50 recorders on a private sound server, started once for every benchmark that needs them.
struct Recorders {
    PrivatePulse pulse{
        {"module-null-sink sink_name=speakers", "module-sine-source source_name=microphone rate=16000 frequency=440"}};
    std::list<QProcess> processes;
    Recorders() {
        if (!pulse.ready()) return;
        for (int i = 0; i < kClients; ++i) {
            QProcess& p = processes.emplace_back();
            p.setProcessEnvironment(pulse.environment());
            p.setStandardOutputFile(QProcess::nullDevice());
            p.start(QStringLiteral("pacat"), {QStringLiteral("--record"), QStringLiteral("-d"),
                                              QStringLiteral("microphone"), QStringLiteral("--raw")});
            p.waitForStarted();
        }
        for (int tries = 0; tries < 200; ++tries) {
            if (pulse.pactl({"list", "short", "source-outputs"}).second.split(u'\n').size() >= kClients) break;
            QThread::msleep(50);
        }
    }
    ~Recorders() {
        for (QProcess& p : processes) p.kill();  // our own children
        for (QProcess& p : processes) p.waitForFinished(3000);
    }
    static Recorders& shared() {
        static Recorders recorders;
        return recorders;
    }
};

void evaluate(benchmark::State& state, std::shared_ptr<platform::audio::CaptureClientList> list, bool cold) {
    auto resolver = std::make_shared<ProcApplicationResolver>();
    CallDetector detector({list, resolver, nullptr, 0}, 6s, 20s);
    detector.evaluate();  // warm: desktop entries indexed, the processes looked at once
    for (auto _ : state) {
        if (!cold) {
            detector.evaluate();
            continue;
        }
        state.PauseTiming();
        CallDetector fresh({list, std::make_shared<ProcApplicationResolver>(), nullptr, 0}, 6s, 20s);
        state.ResumeTiming();
        fresh.evaluate();
    }
    state.counters["clients"] = double(list->captureClients().size());
}

void BM_DetectorEvaluationPulse(benchmark::State& state) {
    Recorders& recorders = Recorders::shared();
    if (!recorders.pulse.ready()) return state.SkipWithError("no PulseAudio server");
    evaluate(state, platform::audio::CaptureClientList::live(), state.range(0) == 1);
}
BENCHMARK(BM_DetectorEvaluationPulse)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_DetectorEvaluationFixedList(benchmark::State& state) {
    Recorders& recorders = Recorders::shared();
    auto list = std::make_shared<platform::audio::FakeCaptureClientList>();
    std::uint32_t index = 0;
    for (QProcess& p : recorders.processes) list->clients.push_back({index++, p.processId(), true, true});
    evaluate(state, list, state.range(0) == 1);
}
BENCHMARK(BM_DetectorEvaluationFixedList)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CalendarReload48Hours(benchmark::State& state) {
    QTemporaryDir dir;
    QByteArray ics = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n";
    const QDateTime first = QDateTime::currentDateTimeUtc().addDays(-365);
    for (int i = 0; i < 5000; ++i) {
        const QDateTime start = first.addSecs(qint64(i % 600) * 120);
        ics += "BEGIN:VEVENT\r\nUID:event-" + QByteArray::number(i) + "\r\nSUMMARY:Daily " + QByteArray::number(i) +
               "\r\nDTSTART:" + start.toString(u"yyyyMMdd'T'HHmmss'Z'"_qs).toUtf8() +
               "\r\nDURATION:PT30M\r\nRRULE:FREQ=DAILY\r\n"
               "ORGANIZER:mailto:lead" +
               QByteArray::number(i) +
               "@acme.com\r\n"
               "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@home.org\r\n"
               "ATTENDEE:mailto:guest@client.com\r\n"
               "DESCRIPTION:https://zoom.us/j/" +
               QByteArray::number(i) + "\r\nEND:VEVENT\r\n";
    }
    ics += "END:VCALENDAR\r\n";
    QFile file(dir.path() + u"/work.ics"_qs);
    file.open(QIODevice::WriteOnly);
    file.write(ics);
    file.close();

    tessaline::Preferences prefs(dir.path() + u"/prefs.conf"_qs);
    prefs.setValue(u"calendar_enabled"_qs, true);
    prefs.setValue(u"calendar_arming"_qs, u"nothing"_qs);
    platform::IcsCalendarStore store(dir.path(), {u"me@home.org"_qs});
    CalendarMonitor monitor(std::make_shared<StoreCalendarAccess>(store), prefs);
    for (auto _ : state) {
        QEventLoop loop;
        const auto connection = QObject::connect(&monitor, &CalendarMonitor::reloaded, &loop, &QEventLoop::quit);
        monitor.refresh();
        loop.exec();
        QObject::disconnect(connection);
    }
    state.counters["meetings"] = double(monitor.meetings().size());
    state.counters["today"] = double(monitor.today().size());
}
BENCHMARK(BM_CalendarReload48Hours)->Unit(benchmark::kMillisecond)->UseRealTime();

// One read of the 48 hours around now from a calendar file of the given size in MB, of single events of
// about 110 bytes (a 110 MB file holds a million): the peak memory the read added and what it kept after.
void BM_CalendarFileRead(benchmark::State& state) {
    QTemporaryDir dir;
    QFile file(dir.path() + u"/big.ics"_qs);
    file.open(QIODevice::WriteOnly);
    file.write("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//bench//EN\r\n");
    const qint64 size = state.range(0) << 20;
    for (int i = 0; file.size() < size; ++i)
        file.write("BEGIN:VEVENT\r\nUID:e" + QByteArray::number(i) +
                   "\r\nSUMMARY:Long ago\r\nDTSTART:19990101T090000Z\r\nDTEND:19990101T093000Z\r\nEND:VEVENT\r\n");
    file.write("END:VCALENDAR\r\n");
    file.close();
    platform::IcsCalendarStore store(dir.path());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    double peak = 0, kept = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QFile reset(u"/proc/self/clear_refs"_qs);
        if (reset.open(QIODevice::WriteOnly)) reset.write("5");  // the peak starts again from now
        reset.close();
        const double before = bench::statusMB("VmRSS:");
        state.ResumeTiming();
        benchmark::DoNotOptimize(store.events(now.addDays(-1), now.addDays(1)));
        state.PauseTiming();
        peak = std::max(peak, bench::statusMB("VmHWM:") - before);
        kept = std::max(kept, bench::statusMB("VmRSS:") - before);
        state.ResumeTiming();
    }
    state.counters["peakAddedMB"] = peak;
    state.counters["keptMB"] = kept;
}
BENCHMARK(BM_CalendarFileRead)->ArgName("MB")->Arg(15)->Arg(110)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
