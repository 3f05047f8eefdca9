#include "TessalineSound/SoundRecipe.h"

#include "TessalineUtils/EnumNames.h"

namespace tessaline::sound {

ToneLayer tone(SoundWaveform waveform, double frequency, double offset, double attack, double decay, double peak,
               double detune, std::optional<double> glideTo, std::optional<double> glideTime) {
    return ToneLayer{{offset, attack, decay, peak}, waveform, frequency, detune, glideTo, glideTime};
}

NoiseLayer noise(SoundFilter filter, double frequency, double q, double offset, double attack, double decay,
                 double peak) {
    return NoiseLayer{{offset, attack, decay, peak}, filter, frequency, q};
}

namespace {
constexpr const char* kNames[] = {"chime",   "sparkle", "droplet", "bloom",   "whisper", "tick",
                                  "press",   "release", "toggle",  "success", "error",   "page",
                                  "loading", "ready",   "pulse",   "scan",    "arrival"};
constexpr const char* kWaveforms[] = {"sine", "triangle", "square", "sawtooth"};
constexpr const char* kFilters[] = {"lowpass", "bandpass"};

std::vector<SoundRecipe> makeCatalogue() {
    using W = SoundWaveform;
    using F = SoundFilter;
    const auto sine = W::sine;
    const auto triangle = W::triangle;
    std::vector<SoundRecipe> c(allSoundNames.size());
    auto set = [&](SoundName n, double gain, std::optional<Shimmer> shimmer, std::vector<SoundLayer> layers) {
        c[static_cast<std::size_t>(n)] = SoundRecipe{gain, std::move(layers), shimmer};
    };
    set(SoundName::chime, 0.5, Shimmer{0.12, 0.25, 0.18, 4000},
        {tone(sine, 1046.5, 0, 0.006, 0.22, 0.09), tone(sine, 1568, 0.09, 0.006, 0.26, 0.08)});
    set(SoundName::sparkle, 0.5, Shimmer{0.07, 0.35, 0.22, 6000},
        {tone(sine, 1760, 0, 0.003, 0.09, 0.045), tone(sine, 2217, 0.045, 0.003, 0.09, 0.04),
         tone(sine, 2637, 0.09, 0.003, 0.1, 0.038), tone(sine, 3520, 0.135, 0.003, 0.12, 0.032)});
    set(SoundName::droplet, 0.55, Shimmer{0.09, 0.2, 0.15, 3000},
        {tone(sine, 1200, 0, 0.004, 0.2, 0.075, 0, 550, 0.14)});
    set(SoundName::bloom, 0.5, Shimmer{0.15, 0.2, 0.12, 2500},
        {tone(sine, 528, 0, 0.06, 0.32, 0.06), tone(sine, 528, 0, 0.06, 0.34, 0.05, 12)});
    set(SoundName::whisper, 0.48, std::nullopt,
        {noise(F::lowpass, 1600, 0.7, 0, 0.025, 0.13, 0.04), tone(sine, 880, 0.01, 0.012, 0.14, 0.025, 0, 660, 0.14)});
    set(SoundName::tick, 0.4, std::nullopt,
        {noise(F::bandpass, 5400, 1.8, 0, 0.001, 0.018, 0.14), tone(sine, 2600, 0, 0.001, 0.012, 0.018)});
    set(SoundName::press, 0.4, std::nullopt, {noise(F::bandpass, 1700, 1.4, 0, 0.001, 0.02, 0.13)});
    set(SoundName::release, 0.4, std::nullopt,
        {noise(F::bandpass, 4600, 1.8, 0, 0.001, 0.016, 0.12), tone(sine, 3200, 0.006, 0.001, 0.05, 0.02)});
    set(SoundName::toggle, 0.4, std::nullopt,
        {noise(F::bandpass, 2200, 1.6, 0, 0.001, 0.016, 0.12), noise(F::bandpass, 3800, 1.6, 0.024, 0.001, 0.02, 0.1)});
    set(SoundName::success, 0.5, Shimmer{0.1, 0.22, 0.16, 4500},
        {tone(sine, 880, 0, 0.004, 0.09, 0.06), tone(sine, 1108.73, 0.06, 0.004, 0.1, 0.06),
         tone(sine, 1318.51, 0.12, 0.004, 0.18, 0.07)});
    set(SoundName::error, 0.42, std::nullopt,
        {noise(F::bandpass, 850, 1.1, 0, 0.001, 0.035, 0.13), tone(triangle, 440, 0.025, 0.004, 0.09, 0.045),
         tone(triangle, 349.23, 0.1, 0.004, 0.14, 0.04)});
    set(SoundName::page, 0.38, std::nullopt,
        {noise(F::lowpass, 1800, 0.7, 0, 0.006, 0.08, 0.11), noise(F::bandpass, 4200, 1.2, 0.04, 0.004, 0.065, 0.08),
         tone(sine, 2400, 0.075, 0.002, 0.045, 0.02)});
    set(SoundName::loading, 0.42, Shimmer{0.11, 0.18, 0.12, 2800},
        {noise(F::lowpass, 1400, 0.6, 0, 0.035, 0.14, 0.035), tone(sine, 420, 0, 0.025, 0.18, 0.05, 0, 630, 0.18)});
    set(SoundName::ready, 0.48, Shimmer{0.1, 0.16, 0.1, 4200},
        {noise(F::bandpass, 3600, 1.8, 0, 0.001, 0.02, 0.11),
         tone(triangle, 330, 0.012, 0.004, 0.16, 0.055, 0, 660, 0.12), tone(sine, 990, 0.13, 0.004, 0.22, 0.06)});
    set(SoundName::pulse, 0.42, std::nullopt,
        {noise(F::bandpass, 2600, 2.4, 0, 0.001, 0.022, 0.08),
         tone(triangle, 620, 0, 0.002, 0.085, 0.055, 0, 1240, 0.07)});
    set(SoundName::scan, 0.4, Shimmer{0.065, 0.16, 0.1, 4200},
        {tone(sine, 740, 0, 0.002, 0.055, 0.05), tone(sine, 1110, 0.045, 0.002, 0.055, 0.045),
         tone(sine, 1665, 0.09, 0.002, 0.07, 0.04)});
    set(SoundName::arrival, 0.44, Shimmer{0.16, 0.28, 0.18, 3200},
        {noise(F::lowpass, 900, 0.8, 0, 0.05, 0.24, 0.035), tone(sine, 220, 0, 0.04, 0.34, 0.055, 0, 440, 0.32),
         tone(sine, 659.25, 0.12, 0.045, 0.32, 0.04), tone(sine, 987.77, 0.19, 0.045, 0.34, 0.032)});
    return c;
}
}  // namespace

QString toString(SoundName name) {
    return tessaline::enumName(name, kNames);
}
QString toString(SoundWaveform waveform) {
    return tessaline::enumName(waveform, kWaveforms);
}
QString toString(SoundFilter filter) {
    return tessaline::enumName(filter, kFilters);
}
std::optional<SoundName> soundNameFromString(const QString& raw) {
    return tessaline::enumFromName<SoundName>(raw, kNames);
}
std::optional<SoundWaveform> waveformFromString(const QString& raw) {
    return tessaline::enumFromName<SoundWaveform>(raw, kWaveforms);
}
std::optional<SoundFilter> filterFromString(const QString& raw) {
    return tessaline::enumFromName<SoundFilter>(raw, kFilters);
}

const SoundRecipe& recipe(SoundName name) {
    static const std::vector<SoundRecipe> catalogue = makeCatalogue();
    return catalogue[static_cast<std::size_t>(name)];
}

}  // namespace tessaline::sound
