#include "TessalineSound/SoundRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tessaline::sound::SoundRenderer {

namespace {
constexpr double kFloor = 0.0001;
constexpr std::uint64_t kGolden = 0x9E3779B97F4A7C15ULL;
constexpr double kTwoPi = 2 * std::numbers::pi;

const SoundEnvelope& envelopeOf(const SoundLayer& layer) {
    return std::visit([](const auto& l) -> const SoundEnvelope& { return l.envelope; }, layer);
}

// Normalised biquad coefficients of the common equalizer formulas.
struct Biquad {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;

    static Biquad lowpass(double w0, double alpha) {
        const double c = std::cos(w0), a0 = 1 + alpha;
        return {(1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, 2 * c / a0, (1 - alpha) / a0};
    }
    static Biquad bandpass(double w0, double alpha) {
        const double a0 = 1 + alpha;
        return {alpha / a0, 0, -alpha / a0, 2 * std::cos(w0) / a0, (1 - alpha) / a0};
    }
    double process(double x0) {
        const double y0 = b0 * x0 + b1 * x1 + b2 * x2 + a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = x0;
        y2 = y1;
        y1 = y0;
        return y0;
    }
};

double wave(SoundWaveform waveform, double phase) {
    switch (waveform) {
        case SoundWaveform::sine:
            return std::sin(phase);
        case SoundWaveform::triangle:
            return std::asin(std::sin(phase)) * 0.6366197723675814;
        case SoundWaveform::square:
            return std::sin(phase) >= 0 ? 1.0 : -1.0;
        case SoundWaveform::sawtooth: {
            const double a = phase / kTwoPi;
            return 2 * (a - std::floor(a + 0.5));
        }
    }
    return 0;
}

// Whole samples, or none when the value cannot index a buffer.
std::optional<std::int64_t> samples(double value) {
    if (!std::isfinite(value) || value < 0 || value > 9.0e15) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool layerIsSound(const SoundEnvelope& e) {
    return std::isfinite(e.offset) && std::isfinite(e.attack) && std::isfinite(e.decay) && std::isfinite(e.peak) &&
           e.attack >= 0 && e.decay >= 0;
}

void addTone(const ToneLayer& layer, double rate, std::vector<double>& mix) {
    const auto& env = layer.envelope;
    const auto start = static_cast<std::int64_t>(rate * env.offset);
    const auto count = samples(rate * (env.attack + env.decay));
    if (!count || *count == 0) return;
    const double ratio = std::pow(2.0, layer.detune / 1200);
    const double glideLength = layer.glideTime.value_or(env.attack + env.decay);
    const bool glides = glideLength > 0 && layer.glideTo.has_value();
    const auto n = static_cast<std::int64_t>(mix.size());
    double phase = 0;
    for (std::int64_t i = 0; i < *count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double f =
            glides ? layer.frequency * std::pow(*layer.glideTo / layer.frequency, std::min(t / glideLength, 1.0))
                   : layer.frequency;
        const std::int64_t at = start + i;
        if (at >= 0 && at < n) mix[static_cast<std::size_t>(at)] += envelope(env, t) * wave(layer.waveform, phase);
        phase += ratio * (f * kTwoPi) / rate;
    }
}

void addNoise(const NoiseLayer& layer, std::uint64_t seed, double rate, std::vector<double>& mix) {
    const auto& env = layer.envelope;
    const auto start = static_cast<std::int64_t>(rate * env.offset);
    const auto count = samples(rate * (env.attack + env.decay));
    if (!count || *count == 0) return;
    const double w0 = kTwoPi * std::min(rate / 2, layer.filterFrequency) / rate;
    Biquad filter = layer.filter == SoundFilter::bandpass
                        ? Biquad::bandpass(w0, std::sin(w0) / (2 * std::max(layer.filterQ, 0.0001)))
                        : Biquad::lowpass(w0, std::sin(w0) / (2 * std::pow(10.0, layer.filterQ / 20)));
    std::uint64_t state = seed != 0 ? seed : 0x2545F4914F6CDD1DULL;
    const auto n = static_cast<std::int64_t>(mix.size());
    for (std::int64_t i = 0; i < *count; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const double white = static_cast<double>(state >> 11) * 0x1.0p-53 * 2 - 1;
        const double y0 = filter.process(white);
        const std::int64_t at = start + i;
        if (at >= 0 && at < n) mix[static_cast<std::size_t>(at)] += y0 * envelope(env, static_cast<double>(i) / rate);
    }
}

std::vector<double> shimmered(const std::vector<double>& dry, const Shimmer& shimmer, double rate) {
    auto length = static_cast<std::int64_t>(std::round(shimmer.delay * rate));
    if (length < 2) length = 1;
    std::vector<double> line(static_cast<std::size_t>(length), 0.0);
    const double w0 = kTwoPi * std::min(rate / 2, shimmer.lowpass) / rate;
    Biquad filter = Biquad::lowpass(w0, std::sin(w0) / 2.2440369086039267);
    std::vector<double> out(dry.size());
    std::size_t k = 0;
    for (std::size_t n = 0; n < dry.size(); ++n) {
        const double y0 = filter.process(line[k]);
        out[n] = dry[n] + shimmer.wet * y0;
        line[k] = dry[n] + shimmer.feedback * y0;
        k = (k + 1) % line.size();
    }
    return out;
}

bool shimmerIsSound(const Shimmer& s) {
    return std::isfinite(s.delay) && std::isfinite(s.feedback) && std::isfinite(s.wet) && std::isfinite(s.lowpass) &&
           s.delay >= 0 && s.delay < 1.0e6;
}
}  // namespace

double envelope(const SoundEnvelope& e, double t) {
    if (t < 0) return 0;
    if (t < e.attack) return kFloor * std::pow(e.peak / kFloor, t / e.attack);
    if (e.decay > 0 && t - e.attack < e.decay) return e.peak * std::pow(kFloor / e.peak, (t - e.attack) / e.decay);
    return 0;
}

double duration(const SoundRecipe& recipe) {
    double tail = 0;
    for (const auto& layer : recipe.layers) {
        const auto& e = envelopeOf(layer);
        tail = std::max(tail, ((e.offset + e.attack) + e.decay) + 0.05);
    }
    double extension = 0;
    if (recipe.shimmer && recipe.shimmer->feedback > 0) {
        const auto& s = *recipe.shimmer;
        extension = s.feedback < 1 ? s.delay * (std::ceil(-9.210340371976182 / std::log(s.feedback)) + 1) : s.delay;
    }
    return tail + extension;
}

std::vector<float> render(const SoundRecipe& recipe, double sampleRate) {
    // Broken inputs render silence rather than undefined sizes.
    const bool sane = std::isfinite(sampleRate) && sampleRate > 0 && sampleRate <= 1.0e6 &&
                      std::isfinite(recipe.masterGain) &&
                      std::all_of(recipe.layers.begin(), recipe.layers.end(),
                                  [](const SoundLayer& l) { return layerIsSound(envelopeOf(l)); }) &&
                      (!recipe.shimmer || shimmerIsSound(*recipe.shimmer));
    const double length = sane ? std::ceil(sampleRate * duration(recipe)) : 0;
    const auto frames = samples(length);
    if (!frames || *frames < 2 || *frames > (std::int64_t{1} << 31)) return std::vector<float>(1, 0.0f);

    std::vector<double> mix(static_cast<std::size_t>(*frames), 0.0);
    std::uint64_t seed = 0;
    for (const auto& layer : recipe.layers) {
        seed += kGolden;
        if (const auto* t = std::get_if<ToneLayer>(&layer))
            addTone(*t, sampleRate, mix);
        else
            addNoise(std::get<NoiseLayer>(layer), seed, sampleRate, mix);
    }
    for (double& s : mix) s *= recipe.masterGain;
    if (recipe.shimmer) mix = shimmered(mix, *recipe.shimmer, sampleRate);

    std::vector<float> out(mix.size());
    for (std::size_t i = 0; i < mix.size(); ++i) {
        const double s = 4 * mix[i];
        out[i] = s >= -1 && s <= 1 ? static_cast<float>(s) : (s > 1 ? 1.0f : -1.0f);
    }
    return out;
}

}  // namespace tessaline::sound::SoundRenderer
