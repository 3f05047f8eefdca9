#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace tessaline {

// Log-spaced band meter over a 1024-point windowed FFT, computed at most once per 512 new samples.
// Not synchronised: one thread feeds it.
class AudioSpectrumComputation {
public:
    static constexpr int fftSize = 1024;
    static constexpr int hopSize = 512;

    struct Config {
        int bandCount;
        float freqLow;
        float freqHigh;
        float attack;
        float decay;
        float floor;
        float targetLevel;
        float initialEnvelope;
        float spectralTilt;
    };

    // Half-open range of FFT bins.
    using BinRange = std::pair<int, int>;

    AudioSpectrumComputation(double sampleRate, const Config& config);
    ~AudioSpectrumComputation();
    AudioSpectrumComputation(const AudioSpectrumComputation&) = delete;
    AudioSpectrumComputation& operator=(const AudioSpectrumComputation&) = delete;

    // True when this call produced new band values.
    bool process(const float* samples, std::ptrdiff_t count);
    std::vector<float> currentBands() const { return bandValues_; }
    const std::vector<float>& bandValues() const { return bandValues_; }
    void reset();

    const std::vector<BinRange>& bandRanges() const { return bandRanges_; }
    const std::vector<float>& bandWeights() const { return bandWeights_; }
    float globalEnvelope() const { return globalEnvelope_; }
    int samplesSinceLastFFT() const { return samplesSinceLastFFT_; }

private:
    void transform();

    int bandCount_;
    unsigned log2n_ = 10;
    void* fftSetup_ = nullptr;  // kiss_fftr_cfg, kept out of the header
    Config config_;
    double sampleRate_;
    std::vector<float> ringBuffer_;
    int ringWriteIndex_ = 0;
    int samplesSinceLastFFT_ = 0;
    std::vector<float> window_;
    std::vector<float> windowed_;
    std::vector<float> spectrumOut_;  // fftSize/2+1 complex values, interleaved
    std::vector<float> magnitudes_;
    std::vector<BinRange> bandRanges_;
    std::vector<float> bandWeights_;
    std::vector<float> bandValues_;
    float globalEnvelope_;
};

// The dictation meter's settings (the meeting meter uses the same with 32 bands).
AudioSpectrumComputation::Config dictationSpectrumConfig(int bandCount = 10);

}  // namespace tessaline
