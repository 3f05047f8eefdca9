#pragma once

#include <QString>
#include <array>
#include <optional>
#include <span>
#include <variant>
#include <vector>

namespace tessaline::sound {

// Times in seconds from the start of the sound, frequencies in hertz, amplitudes linear.
struct SoundEnvelope {
    double offset = 0;
    double attack = 0;
    double decay = 0;
    double peak = 0;
    bool operator==(const SoundEnvelope&) const = default;
};

enum class SoundWaveform { sine, triangle, square, sawtooth };
enum class SoundFilter { lowpass, bandpass };

struct ToneLayer {
    SoundEnvelope envelope;
    SoundWaveform waveform = SoundWaveform::sine;
    double frequency = 0;
    double detune = 0;  // cents
    std::optional<double> glideTo;
    std::optional<double> glideTime;
    bool operator==(const ToneLayer&) const = default;
};

struct NoiseLayer {
    SoundEnvelope envelope;
    SoundFilter filter = SoundFilter::lowpass;
    double filterFrequency = 0;
    // Band-pass: the quality factor; low-pass: the resonance in decibels.
    double filterQ = 0;
    bool operator==(const NoiseLayer&) const = default;
};

using SoundLayer = std::variant<ToneLayer, NoiseLayer>;

ToneLayer tone(SoundWaveform waveform, double frequency, double offset, double attack, double decay, double peak,
               double detune = 0, std::optional<double> glideTo = std::nullopt,
               std::optional<double> glideTime = std::nullopt);
NoiseLayer noise(SoundFilter filter, double frequency, double q, double offset, double attack, double decay,
                 double peak);

struct Shimmer {
    double delay = 0;
    double feedback = 0;
    double wet = 0;
    double lowpass = 0;
    bool operator==(const Shimmer&) const = default;
};

struct SoundRecipe {
    double masterGain = 1;
    // The order fixes each noise layer's seed.
    std::vector<SoundLayer> layers;
    std::optional<Shimmer> shimmer;
    bool operator==(const SoundRecipe&) const = default;
};

enum class SoundName {
    chime,
    sparkle,
    droplet,
    bloom,
    whisper,
    tick,
    press,
    release,
    toggle,
    success,
    error,
    page,
    loading,
    ready,
    pulse,
    scan,
    arrival,
};

inline constexpr std::array<SoundName, 17> allSoundNames = {
    SoundName::chime,   SoundName::sparkle, SoundName::droplet, SoundName::bloom,   SoundName::whisper, SoundName::tick,
    SoundName::press,   SoundName::release, SoundName::toggle,  SoundName::success, SoundName::error,   SoundName::page,
    SoundName::loading, SoundName::ready,   SoundName::pulse,   SoundName::scan,    SoundName::arrival,
};

QString toString(SoundName name);
QString toString(SoundWaveform waveform);
QString toString(SoundFilter filter);
// Exact, case-sensitive names.
std::optional<SoundName> soundNameFromString(const QString& raw);
std::optional<SoundWaveform> waveformFromString(const QString& raw);
std::optional<SoundFilter> filterFromString(const QString& raw);

// The catalogue: constant data, built once.
const SoundRecipe& recipe(SoundName name);

}  // namespace tessaline::sound
