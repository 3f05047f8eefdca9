// The voice visuals' and sounds' cost: one beam frame at the indicator's size (step, resolve and
// paint into an image, with and without the glow) and the first render of every interface sound.
#include "TessalineSound/SoundRenderer.h"
#include "TessalineVoice/VoiceBeamBox.h"
#include "TessalineVoice/VoicePainter.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cmath>

using namespace tessaline::voice;

namespace {

void beamFrame(benchmark::State& state, bool glow) {
    const QSizeF size(180, 48);
    QImage image(360, 96, QImage::Format_ARGB32_Premultiplied);  // a 2× screen
    VoiceBeamInputs inputs;
    inputs.cornerRadius = 16;
    const auto theme = ResolvedVoiceTheme::dark;
    const auto geometry = VoiceGeometry::resolved(inputs.type, theme);
    const auto config = driverConfig(inputs, geometry, theme, false);
    VoiceDriverBox box;
    double date = 0;
    for (auto _ : state) {
        date += 1.0 / 60;
        const double level = 0.3 + 0.3 * std::sin(date * 7);
        const VoiceReading reading{level, std::vector<double>{level, level * 0.7, level * 0.4}};
        const double opacity = box.advance(date, reading, config, size, inputs, std::nullopt);
        const auto look = resolveLook(inputs, geometry, theme);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(2, 2);
        VoicePainter::paintFrame(p, look, box.cached, size, inputs.cornerRadius, opacity, glow);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_BeamFrameGlow(benchmark::State& state) {
    beamFrame(state, true);
}
BENCHMARK(BM_BeamFrameGlow)->Unit(benchmark::kMicrosecond);

void BM_BeamFrameBandOnly(benchmark::State& state) {
    beamFrame(state, false);
}
BENCHMARK(BM_BeamFrameBandOnly)->Unit(benchmark::kMicrosecond);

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
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
