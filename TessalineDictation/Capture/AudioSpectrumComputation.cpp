#include "TessalineDictation/Capture/AudioSpectrumComputation.h"

#include <kissfft/kiss_fftr.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <numbers>

namespace tessaline {

namespace {
constexpr int kHalf = AudioSpectrumComputation::fftSize / 2;
}

AudioSpectrumComputation::Config dictationSpectrumConfig(int bandCount) {
    return {bandCount, 80, 6000, 0.005f, 0.999f, 0.018f, 0.54f, 0.012f, 1.2f};
}

AudioSpectrumComputation::AudioSpectrumComputation(double sampleRate, const Config& config)
    : bandCount_(config.bandCount),
      config_(config),
      sampleRate_(sampleRate),
      ringBuffer_(fftSize, 0.0f),
      window_(fftSize),
      windowed_(fftSize, 0.0f),
      spectrumOut_(2 * (kHalf + 1), 0.0f),
      magnitudes_(kHalf, 0.0f),
      globalEnvelope_(config.initialEnvelope) {
    fftSetup_ = kiss_fftr_alloc(fftSize, 0, nullptr, nullptr);
    if (!fftSetup_) {
        std::fprintf(stderr, "vDSP_create_fftsetup failed for log2n=%u\n", log2n_);
        std::abort();
    }
    // Normalised Hann window: 0.5 * (1 - cos(2πn/N)), periodic form.
    for (int n = 0; n < fftSize; ++n) {
        window_[n] = 0.5f * (1.0f - std::cos(2.0f * std::numbers::pi_v<float> * float(n) / float(fftSize)));
    }
    const int n = std::max(bandCount_, 0);
    const float binWidth = float(sampleRate) / float(fftSize);
    const float lo = std::max(binWidth, config.freqLow);
    const float hi = std::min(binWidth * float(kHalf), config.freqHigh);
    bandRanges_.reserve(n);
    bandWeights_.reserve(n);
    if (lo < hi) {
        const float logLo = std::log2(lo);
        const float logHi = std::log2(hi);
        for (int i = 0; i < n; ++i) {
            const float fStart = std::exp2(logLo + (logHi - logLo) * float(i) / float(n));
            const float fEnd = std::exp2(logLo + (logHi - logLo) * float(i + 1) / float(n));
            const int first = int(fStart / binWidth);
            const int last = int(fEnd / binWidth);
            const int start = std::max(first, 1);
            bandRanges_.emplace_back(start, std::min(std::max(last, start + 1), kHalf));
            const float centre = std::exp2(logLo + (logHi - logLo) * (float(i) + 0.5f) / float(n));
            bandWeights_.push_back(std::pow(centre / lo, config.spectralTilt));
        }
    } else {
        bandRanges_.assign(n, BinRange{0, 1});
        bandWeights_.assign(n, 1.0f);
    }
    bandValues_.assign(n, 0.0f);
}

AudioSpectrumComputation::~AudioSpectrumComputation() {
    kiss_fftr_free(fftSetup_);
}

bool AudioSpectrumComputation::process(const float* samples, std::ptrdiff_t count) {
    if (count <= 0) return false;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        ringBuffer_[ringWriteIndex_] = samples[i];
        ringWriteIndex_ = (ringWriteIndex_ + 1) % fftSize;
    }
    samplesSinceLastFFT_ += int(std::min<std::ptrdiff_t>(count, 1 << 30));
    if (samplesSinceLastFFT_ < hopSize) return false;
    samplesSinceLastFFT_ = 0;
    transform();
    return true;
}

void AudioSpectrumComputation::transform() {
    // Oldest sample first.
    const int tail = fftSize - ringWriteIndex_;
    std::copy_n(ringBuffer_.begin() + ringWriteIndex_, tail, windowed_.begin());
    std::copy_n(ringBuffer_.begin(), ringWriteIndex_, windowed_.begin() + tail);
    for (int i = 0; i < fftSize; ++i) windowed_[i] *= window_[i];

    auto* out = reinterpret_cast<kiss_fft_cpx*>(spectrumOut_.data());
    kiss_fftr(static_cast<kiss_fftr_cfg>(fftSetup_), windowed_.data(), out);
    // Same figures as a packed real FFT that returns twice the DFT: |2X[k]|², and bin 0
    // holding DC and Nyquist together.
    magnitudes_[0] = 4.0f * (out[0].r * out[0].r + out[kHalf].r * out[kHalf].r);
    for (int k = 1; k < kHalf; ++k) magnitudes_[k] = 4.0f * (out[k].r * out[k].r + out[k].i * out[k].i);

    float largest = -std::numeric_limits<float>::infinity();
    for (int b = 0; b < bandCount_; ++b) {
        const auto [first, last] = bandRanges_[b];
        float value = 0;
        if (last > first) {
            float sum = 0;
            for (int k = first; k < last; ++k) sum += magnitudes_[k];
            value = std::sqrt(sum / float(last - first)) / float(kHalf) * bandWeights_[b];
        }
        bandValues_[b] = value;
        if (value > largest) largest = value;
    }
    if (largest > globalEnvelope_) {
        globalEnvelope_ = globalEnvelope_ + (largest - globalEnvelope_) * config_.attack;
    } else {
        globalEnvelope_ = globalEnvelope_ * config_.decay;
    }
    const float divisor = std::max(globalEnvelope_, config_.floor);
    for (float& v : bandValues_) {
        // fmin drops a NaN first operand: a NaN band reads 1.
        float scaled = std::fmin(config_.targetLevel * v / divisor, 1.0f);
        if (scaled < 0 || std::isinf(scaled)) scaled = 0;
        v = scaled;
    }
}

void AudioSpectrumComputation::reset() {
    std::fill(ringBuffer_.begin(), ringBuffer_.end(), 0.0f);
    std::fill(bandValues_.begin(), bandValues_.end(), 0.0f);
    ringWriteIndex_ = 0;
    samplesSinceLastFFT_ = 0;
    globalEnvelope_ = config_.initialEnvelope;
}

}  // namespace tessaline
