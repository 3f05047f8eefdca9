#pragma once

#include "TessalineUtils/Clock.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tessaline {

// One started sound.
class OnboardingSoundVoice {
public:
    virtual ~OnboardingSoundVoice() = default;
    virtual Duration duration() const = 0;
    virtual void rampTo(float volume, Duration over) = 0;
    virtual void stop() = 0;
};

// Where the sounds are played; none back when the file is missing or is not audio.
class OnboardingSoundOutput {
public:
    virtual ~OnboardingSoundOutput() = default;
    virtual std::shared_ptr<OnboardingSoundVoice> start(const QString& path, float volume) = 0;
    // The desktop's sound server.
    static OnboardingSoundOutput& live();
};

// The few recorded sounds of onboarding. Each started sound is kept until shortly after it ends,
// or until a fade-out takes it. Main thread only.
namespace OnboardingSound {
// The application's own sounds, in its resources.
inline const QString mainBundle = QStringLiteral(":/Corvella/Sounds");
// Fails silently: a missing or unreadable file plays nothing.
void play(const QString& resource, const QString& extension, const QString& bundle, float volume);
void fadeOutAll(double seconds);
int trackedCount();
// Tests replace the output and the clock; none restores the live ones.
void setOutputForTesting(OnboardingSoundOutput* output, Clock* clock);
}  // namespace OnboardingSound

// A RIFF wave file as interleaved float frames (16-bit PCM or 32-bit float); none when it is not one.
struct WaveSamples {
    double sampleRate = 0;
    int channels = 0;
    std::vector<float> frames;
};
std::optional<WaveSamples> decodeWave(const QByteArray& file);

}  // namespace tessaline
