// The indicator's cost: CPU while it shows a live dictation at 60 frames per second, CPU while it
// sits idle with the animation clock paused, and the resident memory that the QML engine and the
// indicator's views add to the process. Run on a display (see docs/development.md).
#include "Corvella/indicator/IndicatorModel.h"
#include "Corvella/indicator/IndicatorPanel.h"
#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/MemoryFootprint.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTimer>
#include <cmath>
#include <ctime>

using namespace corvella;

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void spin(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

struct Indicator {
    IndicatorModel model;
    std::unique_ptr<IndicatorPanel> panel;
    double phase = 0;
    Indicator() {
        panel = std::make_unique<IndicatorPanel>(&model);
        panel->setLevelSource([this] { return 0.1 + 0.1 * std::sin(phase += 0.2); });
        panel->setCaretReader([] { return std::optional<QRectF>(QRectF(400, 300, 2, 18)); });
    }
};

// Made on first use and taken down before the application object goes.
std::unique_ptr<Indicator> shared;
Indicator& indicator() {
    if (!shared) shared = std::make_unique<Indicator>();
    return *shared;
}

// Measures CPU share and clock frames over `seconds` of a running event loop.
void measure(benchmark::State& state, int milliseconds) {
    int frames = 0;
    auto connection = QObject::connect(&tessaline::AnimationClock::shared(), &tessaline::AnimationClock::timeChanged,
                                       [&] { ++frames; });
    for (auto _ : state) {
        frames = 0;
        const double cpu = processCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        spin(milliseconds);
        const double seconds = wall.nsecsElapsed() / 1e9;
        state.SetIterationTime(seconds);
        state.counters["cpu_percent"] = 100 * (processCpuSeconds() - cpu) / seconds;
        state.counters["frames_per_second"] = frames / seconds;
    }
    QObject::disconnect(connection);
}

void BM_IndicatorVisibleAt60fps(benchmark::State& state) {
    auto& shown = indicator();
    shown.model.setNotice(std::nullopt);
    shown.model.setState(SessionState::recording);
    shown.model.setCapturing(true);
    shown.panel->show(PanelLayout::compact);
    spin(500);
    measure(state, 3000);
}

void BM_IndicatorIdleClockPaused(benchmark::State& state) {
    auto& shown = indicator();
    shown.model.setState(SessionState::idle);
    shown.model.setCapturing(false);
    shown.panel->hide();
    spin(500);
    state.counters["clock_running"] = tessaline::AnimationClock::shared().isRunning() ? 1 : 0;
    measure(state, 3000);
}

void BM_IndicatorResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        const auto before = tessaline::MemoryFootprint::resident().value_or(0);
        auto& shown = indicator();  // first use builds the QML engine and the views
        shown.model.setState(SessionState::recording);
        shown.panel->show(PanelLayout::compact);
        spin(500);
        const auto after = tessaline::MemoryFootprint::resident().value_or(0);
        state.counters["rss_added_MB"] = (static_cast<double>(after) - static_cast<double>(before)) / 1048576.0;
        shown.panel->hide();
    }
}

}  // namespace

// Memory first: it measures the first creation of the engine.
BENCHMARK(BM_IndicatorResidentMemory)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicatorVisibleAt60fps)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndicatorIdleClockPaused)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    shared.reset();
    return 0;
}
