#pragma once

#include "TessalineDictation/Capture/AudioLevelComputation.h"
#include "TessalineDictation/Capture/AudioSpectrumComputation.h"
#include "TessalineDictation/Capture/AudioStoring.h"
#include "TessalineUtils/Clock.h"

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace tessaline {

// Raw microphone buffers in; 16 kHz mono samples, one level per buffer and band values out.
// While recording is off the last quarter second is kept and put in front of the next recording.
// `handle` runs on one capture thread; `setRecording` from any thread.
class AudioCapturePipeline {
public:
    // Runs on the main thread with the continuous-clock instant the first recorded buffer arrived.
    using FirstBufferCallback = std::function<void(Duration arrival)>;

    AudioCapturePipeline(double inputSampleRate, double targetSampleRate, AudioSampleBuffering& sampleBuffer,
                         AudioLevelStoring& levelStore, AudioBandsStoring* bandsStore,
                         AudioLevelComputation::Config levelConfig, AudioSpectrumComputation::Config spectrumConfig,
                         Clock& clock = Clock::system());

    void setRecording(bool enabled, FirstBufferCallback onFirstBuffer = {});
    void handle(const AudioPCMBuffer& buffer);

    bool isRecordingEnabled() const;
    double inputSampleRate() const;
    double resampleRatio() const;
    int preRollCapacity() const { return preRollCapacity_; }
    int preRollValidCount() const;
    const AudioSpectrumComputation* spectrum() const { return spectrum_.get(); }

    // Linear interpolation with both ends pinned; writes `outCount` samples. Exposed for tests.
    void resample(const float* input, int frames, int outCount);
    const std::vector<float>& resampleBuffer() const { return resampleBuffer_; }

private:
    std::vector<float> takePreRoll();                  // lock held
    void putPreRoll(const float* samples, int count);  // lock held

    double inputSampleRate_;
    double targetSampleRate_;
    double resampleRatio_;
    AudioSampleBuffering& sampleBuffer_;
    AudioLevelStoring& levelStore_;
    AudioBandsStoring* bandsStore_;
    std::unique_ptr<AudioSpectrumComputation> spectrum_;
    Clock& clock_;

    mutable std::mutex lock_;
    bool isRecordingEnabled_ = false;
    bool hasDetectedFormat_ = false;
    bool hasFiredFirstBuffer_ = false;
    // Set by a switch-on, applied by the capture thread before it meters again, so that the
    // restart of the envelope and the spectrum never overlaps the metering.
    bool metersNeedReset_ = false;
    FirstBufferCallback onFirstBuffer_;

    AudioLevelComputation::State levelState_;
    AudioLevelComputation::Config levelConfig_;
    std::vector<float> resampleBuffer_;
    std::vector<float> resampleRamp_;
    std::vector<float> monoMixBuffer_;
    int maxResampleSize_;
    std::vector<float> preRollRing_;
    int preRollWriteIndex_ = 0;
    int preRollValidCount_ = 0;
    int preRollCapacity_;
};

}  // namespace tessaline
