// The voice visuals' and sounds' CPU cost: one beam frame at the indicator's size, as the item does
// it (step, resolve, the glow shader's arguments and the band canvas; or the dots or lines surface
// stepped and turned into scene-graph triangles, or painted at 2× where the scene graph has no
// shaders), and the first render of every interface sound. CPU time is the whole process's, since
// the painter hands parts of its fills to a thread pool. The GPU's share (the shaders' pixels, the
// uploads) is not counted.
#include "TessalineSound/SoundRenderer.h"
#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoiceGlow.h"
#include "TessalineVoice/VoicePainter.h"
#include "TessalineVoice/VoiceSurfaceLayer.h"
#include "TessalineVoice/VoiceSurfaceNode.h"

#include <benchmark/benchmark.h>
#include <sched.h>
#include <unistd.h>
#include <QGuiApplication>
#include <QImage>
#include <cmath>
#include <cstdlib>

using namespace tessaline::voice;

namespace {

enum class Drawn { glow, bandOnly, dots, lines, dotsPainted, linesPainted };

void beamFrame(benchmark::State& state, Drawn drawn) {
    const QSizeF size(180, 48);
    VoiceBeamInputs inputs;
    inputs.cornerRadius = 16;
    const auto theme = ResolvedVoiceTheme::dark;
    const auto geometry = VoiceGeometry::resolved(inputs.type, theme);
    const auto config = driverConfig(inputs, geometry, theme, false);
    const bool lines = drawn == Drawn::lines || drawn == Drawn::linesPainted;
    const bool painted = drawn == Drawn::dotsPainted || drawn == Drawn::linesPainted;
    const VoiceBeamLook look = lines ? VoiceBeamLook::lines : VoiceBeamLook::dots;
    VoiceDriverBox box;
    VoiceSurfaceBox surface;
    VoiceSurfaceNode node;
    double date = 0;
    for (auto _ : state) {
        date += 1.0 / 60;
        const double level = 0.3 + 0.3 * std::sin(date * 7);
        const VoiceReading reading{level, std::vector<double>{level, level * 0.7, level * 0.4}};
        const double opacity = box.advance(date, reading, config, size, inputs, std::nullopt);
        const auto resolved = resolveLook(inputs, geometry, theme);
        if (drawn == Drawn::glow || drawn == Drawn::bandOnly) {
            if (drawn == Drawn::glow)
                benchmark::DoNotOptimize(VoiceGlowLayers::make(resolved, box.cached, size, opacity));
            const QImage band = VoicePainter::bandCanvas(resolved, box.cached, size, inputs.cornerRadius, opacity);
            benchmark::DoNotOptimize(band.constBits());
        } else {
            VoiceSurfaceLayer::advance(surface, resolved, box.cached, config, reading, date, size, look,
                                       VoiceSurfaceStyle{}, false, std::nullopt);
            const auto inks = VoiceSurfaceLayer::inks(resolved, box.cached);
            const auto drawing = VoiceSurfaceLayer::drawing(resolved, look, VoiceSurfaceStyle{});
            if (painted) {
                const QImage canvas =
                    VoiceSurfaceLayer::canvas(surface.state, inks, drawing, size, inputs.cornerRadius, 2);
                benchmark::DoNotOptimize(canvas.constBits());
            } else {
                node.update(surface.state, inks, drawing, size, inputs.cornerRadius, 2);
                benchmark::DoNotOptimize(node.geometry()->vertexData());
            }
        }
    }
    state.counters["points"] = surface.state.n;
    const auto& mesh = node.mesh();
    state.counters["vertices"] = double(lines ? mesh.lines.size() : mesh.dots.size());
    state.counters["dropped overlaps"] = mesh.droppedOverlaps;
}

void BM_BeamFrameGlow(benchmark::State& state) {
    beamFrame(state, Drawn::glow);
}
BENCHMARK(BM_BeamFrameGlow)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_BeamFrameBandOnly(benchmark::State& state) {
    beamFrame(state, Drawn::bandOnly);
}
BENCHMARK(BM_BeamFrameBandOnly)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_BeamFrameDots(benchmark::State& state) {
    beamFrame(state, Drawn::dots);
}
BENCHMARK(BM_BeamFrameDots)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_BeamFrameDotsPainted(benchmark::State& state) {
    beamFrame(state, Drawn::dotsPainted);
}
BENCHMARK(BM_BeamFrameDotsPainted)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_BeamFrameLines(benchmark::State& state) {
    beamFrame(state, Drawn::lines);
}
BENCHMARK(BM_BeamFrameLines)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_BeamFrameLinesPainted(benchmark::State& state) {
    beamFrame(state, Drawn::linesPainted);
}
BENCHMARK(BM_BeamFrameLinesPainted)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void BM_DriverStep(benchmark::State& state) {
    VoiceDriver driver;
    VoiceDriverConfig config;
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        benchmark::DoNotOptimize(
            driver.step(1.0 / 60, config, 0.5 + 0.5 * std::sin(t), std::nullopt, QSizeF(180, 48), 16, std::nullopt));
    }
}
BENCHMARK(BM_DriverStep)->Unit(benchmark::kMicrosecond);

// What the player does on its first play after start or after the output changed.
void BM_RenderAllSounds(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    for (auto _ : state)
        for (auto name : tessaline::sound::allSoundNames)
            benchmark::DoNotOptimize(tessaline::sound::SoundRenderer::render(tessaline::sound::recipe(name), rate));
}
BENCHMARK(BM_RenderAllSounds)->Arg(44100)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Fonts and images only: no display needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    double load[3] = {0, 0, 0};
    getloadavg(load, 3);
    cpu_set_t pinned;
    CPU_ZERO(&pinned);
    sched_getaffinity(0, sizeof(pinned), &pinned);
    benchmark::AddCustomContext("machine cores", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    benchmark::AddCustomContext("cores this run may use", std::to_string(CPU_COUNT(&pinned)));
    benchmark::AddCustomContext("load average (1, 5, 15 min)",
                                QString::asprintf("%.2f %.2f %.2f", load[0], load[1], load[2]).toStdString());
    benchmark::AddCustomContext("aim", "a beam frame well under 2 ms of CPU at 60 frames a second");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
