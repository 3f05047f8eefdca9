// 2,000 captures sent over the session bus at once (a script's loop), while the library window's notes
// page and sidebar show the library: how long until every capture is answered, and the longest spell in
// which the main thread served nothing else (the interface's stall), over an empty library and one of
// 2,000 notes.
#include "bench/GuiBenchMain.h"
#include "Corvella/intents/AppIntents.h"
#include "Corvella/intents/DesktopIntents.h"
#include "Corvella/library/NotesLibrary.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "Corvella/window/LibraryNotesPage.h"
#include "Corvella/window/LibrarySidebarModel.h"
#include "Corvella/window/LibraryState.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/Preferences.h"

#include <benchmark/benchmark.h>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <memory>

using namespace corvella;

namespace {

constexpr int floodSize = 2000;

// The running application as the bus actions reach it: a real notes library in a private folder.
class BenchHost final : public IntentHost {
public:
    explicit BenchHost(const QString& folder)
        : prefs_(folder + u"/prefs.ini"_qs),
          notes_(NoteStore{folder + u"/Notes"_qs, false}, NotesLocation::local,
                 NotesLibrary::Environment{nullptr, &prefs_, {}}) {}
    bool hasDelegate() const override { return true; }
    DictationControlling* dictation() const override { return nullptr; }
    MeetingRecorder* meetingRecorder() const override { return nullptr; }
    QCoro::Task<> startRecording() override { co_return; }
    std::function<void(std::optional<QUuid>)> presentLibrary() const override { return {}; }
    NotesLibrary& notesLibrary() override { return notes_; }
    TasksLibrary& tasksLibrary() override { std::abort(); }
    bool isSessionLocked() const override { return false; }
    tessaline::Clock& clock() const override { return tessaline::Clock::system(); }
    tessaline::Preferences& prefs() { return prefs_; }

private:
    tessaline::Preferences prefs_;
    NotesLibrary notes_;
};

void waitFor(const std::function<bool()>& done) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < 600'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

void BM_CaptureFlood(benchmark::State& state) {
    QProcess daemon;
    daemon.start(u"dbus-daemon"_qs, {u"--session"_qs, u"--nofork"_qs, u"--print-address=1"_qs});
    if (!daemon.waitForStarted(5000)) {
        state.SkipWithError("no dbus-daemon");
        return;
    }
    waitFor([&] { return daemon.canReadLine(); });
    const QString address = QString::fromUtf8(daemon.readLine().trimmed());
    double answeredSeconds = 0;
    qint64 longestStallMs = 0;
    for (auto _ : state) {
        QTemporaryDir folder;
        BenchHost host(folder.path());
        tessaline::Preferences::setStandardForTesting(&host.prefs());
        NotesLibrary& library = host.notesLibrary();
        for (int i = 0; i < state.range(0); ++i)
            library.createCaptureNote({}, u"Earlier note %1"_qs.arg(i), NoteSource{}, std::nullopt, {});
        LibraryState navigation(host.prefs());
        LibraryNotesPage page(library, navigation);
        LibrarySidebarModel sidebar(library, navigation);
        {
            QDBusConnection service = QDBusConnection::connectToBus(address, u"flood-service"_qs);
            QDBusConnection caller = QDBusConnection::connectToBus(address, u"flood-caller"_qs);
            DesktopIntents intents(host);
            intents.publish(service);
            QElapsedTimer took;
            took.start();
            QList<QDBusPendingCall> pending;
            for (int i = 0; i < floodSize; ++i) {
                QDBusMessage message = QDBusMessage::createMethodCall(
                    DesktopIntents::busName(), DesktopIntents::intentsPath(), u"com.corvella.app.Intents"_qs,
                    u"CaptureNote"_qs);
                message.setArguments({u"Flood note %1 with a few words in it"_qs.arg(i), QString()});
                pending << caller.asyncCall(message, 600'000);
            }
            QElapsedTimer sinceTick;
            sinceTick.start();
            QTimer ticker;
            QObject::connect(&ticker, &QTimer::timeout,
                             [&] { longestStallMs = std::max(longestStallMs, sinceTick.restart()); });
            ticker.start(5);
            waitFor([&] { return std::all_of(pending.cbegin(), pending.cend(), [](auto& p) { return p.isFinished(); }); });
            answeredSeconds = double(took.nsecsElapsed()) / 1e9;
            benchmark::DoNotOptimize(page.rowCount());
        }
        QDBusConnection::disconnectFromBus(u"flood-service"_qs);
        QDBusConnection::disconnectFromBus(u"flood-caller"_qs);
        bool drained = false;
        auto draining = [&]() -> QCoro::Task<> {
            co_await library.drain();
            drained = true;
        };
        auto task = draining();
        waitFor([&] { return drained; });
        tessaline::Preferences::setStandardForTesting(nullptr);
    }
    daemon.kill();
    daemon.waitForFinished(5000);
    state.counters["all_answered_s"] = answeredSeconds;
    state.counters["longest_stall_ms"] = double(longestStallMs);
    state.SetLabel(std::to_string(floodSize) + " captures into " + std::to_string(state.range(0)) + " notes");
}
BENCHMARK(BM_CaptureFlood)->Arg(0)->Arg(2000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
