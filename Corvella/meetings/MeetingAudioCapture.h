#pragma once

#include "TessalineUtils/Error.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace platform::audio {
class AudioSystem;
class RecordStream;
}  // namespace platform::audio

namespace corvella {

// Called on a capture thread with 16 kHz mono samples, valid only during the call.
using SampleHandler = std::function<void(const float* samples, std::size_t count)>;

enum class MeetingCaptureFailureCode {
    tapUnavailable,
    deviceUnavailable,
    startFailed,
    systemAudioNotPermitted,
    nothingToRecord
};

class MeetingCaptureFailure : public ErrorOf<MeetingCaptureFailure, MeetingCaptureFailureCode> {
public:
    static MeetingCaptureFailure tapUnavailable(const QString& detail);
    static MeetingCaptureFailure deviceUnavailable(const QString& detail);
    static MeetingCaptureFailure startFailed(const QString& detail);
    static MeetingCaptureFailure systemAudioNotPermitted();
    static MeetingCaptureFailure nothingToRecord();
    const QString& detail() const { return detail_; }
    bool operator==(const MeetingCaptureFailure& other) const {
        return kind() == other.kind() && detail_ == other.detail_;
    }

private:
    MeetingCaptureFailure(Code code, QString message, QString detail);
    QString detail_;
};

// Mono at any rate in, 16 kHz out, by linear interpolation whose position carries from one chunk to
// the next: chunk edges add no step and the output keeps exact time.
class StreamResampler {
public:
    explicit StreamResampler(double inputRate);
    // Appends the resampled output of `mono` to `out`.
    void process(const float* mono, std::size_t count, std::vector<float>& out);
    double inputRate() const { return inputRate_; }

private:
    double inputRate_;
    double step_;
    double position_ = 0;  // of the next output, in input samples counted from `previous_`
    float previous_ = 0;
    bool primed_ = false;
};

// Single producer, single consumer; the consumer alone moves the read index, also when trimming.
class SampleRing {
public:
    explicit SampleRing(std::size_t capacity);
    void write(const float* samples, std::size_t count);
    std::size_t read(float* into, std::size_t count);
    // Unread samples beyond `keep` are skipped (consumer side).
    void trimTo(std::size_t keep);
    std::size_t available() const;

private:
    std::vector<float> buffer_;
    std::atomic<std::int64_t> writeIndex_{0};
    std::atomic<std::int64_t> readIndex_{0};
};

// Mixes the microphone, waiting in a ring, into the computer's audio at equal weight. Once the
// computer's audio has gone away the microphone goes straight on, instead of waiting for a mix
// that never comes.
class Blend {
public:
    static constexpr std::size_t capacity = 32000;
    static constexpr std::size_t backlog = 8000;
    explicit Blend(SampleHandler downstream);
    SampleRing& ring() { return ring_; }
    void mix(const float* system, std::size_t count);
    // The microphone's samples.
    void microphone(const float* samples, std::size_t count);
    void systemAudioLost() { systemLost_.store(true, std::memory_order_release); }

private:
    SampleRing ring_{capacity};
    SampleHandler downstream_;
    std::vector<float> mixed_ = std::vector<float>(capacity);
    std::atomic<bool> systemLost_{false};
};

// The sound of one recording segment: the default microphone, the default output's monitor (what
// the computer plays), or both mixed, as 16 kHz mono. The sound server delivers 16 kHz itself; a
// stream that comes at another rate or channel count is averaged and resampled here.
class MeetingAudioCapture {
public:
    struct Options {
        bool includesMicrophone = true;
        bool includesSystemAudio = true;
    };

    MeetingAudioCapture(std::shared_ptr<platform::audio::AudioSystem> audio, Options options);
    virtual ~MeetingAudioCapture();

    enum class Input { microphone, systemAudio };
    // Called on a capture thread when one input's stream ends without being stopped (its device went
    // away). With both inputs the other one carries on alone. Set before `start`.
    std::function<void(Input)> onInputLost;

    // Throws MeetingCaptureFailure. Does nothing when already running.
    virtual void start(SampleHandler handler);
    // Synchronous; no handler call runs once it returns. Safe to repeat.
    virtual void stop();
    bool isRunning() const;
    const Options& options() const { return options_; }

protected:
    MeetingAudioCapture();

private:
    struct Source;
    std::shared_ptr<platform::audio::AudioSystem> audio_;
    Options options_;
    mutable std::mutex lock_;
    bool running_ = false;
    std::unique_ptr<platform::audio::RecordStream> microphone_;
    std::unique_ptr<platform::audio::RecordStream> system_;
    std::shared_ptr<Source> micSource_;
    std::shared_ptr<Source> systemSource_;
    std::shared_ptr<Blend> blend_;
};

}  // namespace corvella
