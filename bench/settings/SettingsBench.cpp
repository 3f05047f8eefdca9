// Opening the settings window (to its first frame on the Dictation page) and the sidebar search
// per keystroke, which must stay well under one 16 ms frame.
#include "Corvella/settings/SettingsState.h"
#include "Corvella/settings/SettingsWindow.h"
#include "TessalineUtils/Preferences.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace corvella;

namespace {

void BM_OpenSettingsWindow(benchmark::State& state) {
    SettingsWindow settings(SettingsActions{});
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        settings.show(std::nullopt);
        bool drawn = false;
        QObject::connect(settings.window(), &QQuickWindow::frameSwapped, settings.window(), [&] { drawn = true; });
        while (!drawn && timer.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        settings.window()->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(BM_OpenSettingsWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// One keystroke: the new query, the filtered sections and the rows the sidebar rebuilds from.
void BM_SearchKeystroke(benchmark::State& state) {
    SettingsState settings;
    const QString typed = QStringLiteral("notifications backup");
    qsizetype length = 0;
    for (auto _ : state) {
        length = length % typed.size() + 1;
        settings.setQuery(typed.left(length));
        benchmark::DoNotOptimize(settings.sidebar());
    }
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    tessaline::Preferences prefs(home.path() + QStringLiteral("/prefs.conf"));
    tessaline::Preferences::setStandardForTesting(&prefs);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    tessaline::Preferences::setStandardForTesting(nullptr);
    return 0;
}
