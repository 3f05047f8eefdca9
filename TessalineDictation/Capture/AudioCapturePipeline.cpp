#include "TessalineDictation/Capture/AudioCapturePipeline.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace tessaline {

AudioCapturePipeline::AudioCapturePipeline(double inputSampleRate, double targetSampleRate,
                                           AudioSampleBuffering& sampleBuffer, AudioLevelStoring& levelStore,
                                           AudioBandsStoring* bandsStore, AudioLevelComputation::Config levelConfig,
                                           AudioSpectrumComputation::Config spectrumConfig, Clock& clock)
    : inputSampleRate_(inputSampleRate),
      targetSampleRate_(targetSampleRate),
      resampleRatio_(targetSampleRate / inputSampleRate),
      sampleBuffer_(sampleBuffer),
      levelStore_(levelStore),
      bandsStore_(bandsStore),
      clock_(clock),
      levelConfig_(levelConfig),
      monoMixBuffer_(2048, 0.0f),
      maxResampleSize_(int(std::ceil(resampleRatio_ * 2048))),
      preRollCapacity_(std::max(1, int(targetSampleRate * 0.25))) {
    if (bandsStore_) spectrum_ = std::make_unique<AudioSpectrumComputation>(targetSampleRate, spectrumConfig);
    const int initial = std::max(maxResampleSize_, 0);
    resampleBuffer_.assign(initial, 0.0f);
    resampleRamp_.assign(initial, 0.0f);
    preRollRing_.assign(preRollCapacity_, 0.0f);
}

bool AudioCapturePipeline::isRecordingEnabled() const {
    std::lock_guard guard(lock_);
    return isRecordingEnabled_;
}

double AudioCapturePipeline::inputSampleRate() const {
    std::lock_guard guard(lock_);
    return inputSampleRate_;
}

double AudioCapturePipeline::resampleRatio() const {
    std::lock_guard guard(lock_);
    return resampleRatio_;
}

int AudioCapturePipeline::preRollValidCount() const {
    std::lock_guard guard(lock_);
    return preRollValidCount_;
}

void AudioCapturePipeline::setRecording(bool enabled, FirstBufferCallback onFirstBuffer) {
    std::vector<float> preRoll;
    {
        std::lock_guard guard(lock_);
        if (enabled) {
            if (!isRecordingEnabled_) preRoll = takePreRoll();
            isRecordingEnabled_ = true;
            metersNeedReset_ = true;
            hasDetectedFormat_ = false;
            hasFiredFirstBuffer_ = false;
            onFirstBuffer_ = std::move(onFirstBuffer);
        } else {
            isRecordingEnabled_ = false;
            onFirstBuffer_ = nullptr;
        }
        // Appended under the lock: a capture buffer that sees recording on appends only after this, so
        // live samples never land ahead of the pre-roll.
        if (!preRoll.empty()) sampleBuffer_.append(preRoll, preRoll.size());
    }
}

std::vector<float> AudioCapturePipeline::takePreRoll() {
    const int n = preRollValidCount_;
    std::vector<float> out;
    if (n == 0) return out;
    out.reserve(n);
    const int start = (preRollWriteIndex_ - n + preRollCapacity_) % preRollCapacity_;
    for (int i = 0; i < n; ++i) out.push_back(preRollRing_[(start + i) % preRollCapacity_]);
    preRollWriteIndex_ = 0;
    preRollValidCount_ = 0;
    return out;
}

void AudioCapturePipeline::putPreRoll(const float* samples, int count) {
    for (int i = 0; i < count; ++i) {
        preRollRing_[preRollWriteIndex_] = samples[i];
        preRollWriteIndex_ = (preRollWriteIndex_ + 1) % preRollCapacity_;
    }
    preRollValidCount_ = std::min(preRollValidCount_ + count, preRollCapacity_);
}

void AudioCapturePipeline::handle(const AudioPCMBuffer& buffer) {
    FirstBufferCallback callback;
    bool recording;
    bool resetMeters;
    double inputRate;
    double ratio;
    {
        std::lock_guard guard(lock_);
        if (!hasDetectedFormat_) {
            if (buffer.sampleRate > 0 && buffer.sampleRate != inputSampleRate_) {
                inputSampleRate_ = buffer.sampleRate;
                resampleRatio_ = targetSampleRate_ / inputSampleRate_;
            }
            hasDetectedFormat_ = true;
        }
        if (isRecordingEnabled_ && !hasFiredFirstBuffer_ && onFirstBuffer_) {
            hasFiredFirstBuffer_ = true;
            callback = std::move(onFirstBuffer_);
            onFirstBuffer_ = nullptr;
        }
        recording = isRecordingEnabled_;
        resetMeters = std::exchange(metersNeedReset_, false);
        inputRate = inputSampleRate_;
        ratio = resampleRatio_;
    }
    if (resetMeters) {
        levelState_.peakEnvelope = 0;
        if (spectrum_) spectrum_->reset();
    }
    if (callback) {
        const Duration arrival = clock_.continuous();
        if (auto* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                app, [callback = std::move(callback), arrival] { callback(arrival); }, Qt::QueuedConnection);
        }
    }

    const int frames = int(buffer.frameLength);
    if (frames == 0 || !buffer.floatChannelData) return;
    const std::uint32_t channels = buffer.channelCount;

    const float* mono = buffer.floatChannelData[0];
    if (channels > 1) {
        if (int(monoMixBuffer_.size()) < frames) monoMixBuffer_.assign(frames, 0.0f);
        float* mix = monoMixBuffer_.data();
        std::copy_n(buffer.floatChannelData[0], frames, mix);
        for (std::uint32_t c = 1; c < channels; ++c) {
            const float* ch = buffer.floatChannelData[c];
            for (int i = 0; i < frames; ++i) mix[i] += ch[i];
        }
        const float scale = 1.0f / float(channels);
        for (int i = 0; i < frames; ++i) mix[i] *= scale;
        mono = mix;
    }

    const bool passThrough = inputRate == targetSampleRate_;
    const float* output = mono;
    int outputCount = frames;
    if (!passThrough) {
        outputCount = int(double(frames) * ratio);
        resample(mono, frames, outputCount);
        output = resampleBuffer_.data();
        // Nothing was written for a degenerate buffer.
        if (outputCount <= 0 || frames < 2) outputCount = 0;
    }

    if (!recording) {
        std::lock_guard guard(lock_);
        if (!isRecordingEnabled_) {
            putPreRoll(output, outputCount);
            return;
        }
        // Switched on since: the pre-roll is in the buffer already and this buffer follows it.
        sampleBuffer_.append(output, std::size_t(std::max(outputCount, 0)));
        return;
    }

    float peak = 0;
    for (int i = 0; i < frames; ++i) {
        const float a = std::fabs(mono[i]);
        if (a > peak) peak = a;  // a NaN compares false and is skipped
    }
    levelStore_.setLevel(AudioLevelComputation::normalize(peak, levelState_, levelConfig_));

    if (spectrum_ && bandsStore_ && spectrum_->process(output, outputCount)) {
        const auto& bands = spectrum_->bandValues();
        bandsStore_->setBands(bands.data(), bands.size());
    }

    // Checked again under the lock: once recording is switched off (and the recorder empties the buffer),
    // a buffer still in flight must not leave samples for the next recording to start with.
    std::lock_guard guard(lock_);
    if (!isRecordingEnabled_) return;
    if (passThrough) {
        sampleBuffer_.append(mono, std::size_t(frames));
    } else {
        sampleBuffer_.append(resampleBuffer_, std::size_t(std::max(outputCount, 0)));
    }
}

void AudioCapturePipeline::resample(const float* input, int frames, int outCount) {
    if (outCount <= 0 || frames < 2) return;
    if (int(resampleBuffer_.size()) < outCount) {
        resampleBuffer_.assign(outCount, 0.0f);
        resampleRamp_.assign(outCount, 0.0f);
    }
    const float step = outCount == 1 ? 0.0f : float(frames - 1) / float(outCount - 1);
    float* ramp = resampleRamp_.data();
    float* out = resampleBuffer_.data();
    for (int i = 0; i < outCount; ++i) ramp[i] = std::clamp(float(i) * step, 0.0f, float(frames - 1));
    for (int i = 0; i < outCount; ++i) {
        const float pos = ramp[i];
        // The last position is the last frame itself: interpolate up to it from the one before, never
        // from the frame after it (a float too coarse to stay below frames - 1 once reached it).
        const int base = std::min(int(pos), frames - 2);
        const float frac = pos - float(base);
        out[i] = input[base] + frac * (input[base + 1] - input[base]);
    }
}

}  // namespace tessaline
