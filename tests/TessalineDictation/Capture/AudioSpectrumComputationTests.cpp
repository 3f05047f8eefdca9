#include "TessalineDictation/Capture/AudioSpectrumComputation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>

using tessaline::AudioSpectrumComputation;
using tessaline::dictationSpectrumConfig;

TEST(AudioSpectrumComputation, DictationBandsAt16kHz) {
    AudioSpectrumComputation spectrum(16000, dictationSpectrumConfig());
    const auto& ranges = spectrum.bandRanges();
    ASSERT_EQ(ranges.size(), 10u);
    EXPECT_EQ(ranges.front().first, 5);         // 80 Hz / 15.625
    EXPECT_NEAR(ranges.back().second, 384, 1);  // 6,000 Hz
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        EXPECT_GE(ranges[i].first, 1);
        EXPECT_GT(ranges[i].second, ranges[i].first) << "every band covers at least one bin";
        EXPECT_LE(ranges[i].second, 512);
    }
    EXPECT_NEAR(spectrum.bandWeights().front(), 1.3f, 0.01f);
    EXPECT_NEAR(spectrum.bandWeights().back(), 137.0f, 1.0f);
    EXPECT_EQ(spectrum.currentBands(), std::vector<float>(10, 0.0f));
    EXPECT_FLOAT_EQ(spectrum.globalEnvelope(), 0.012f);
}

TEST(AudioSpectrumComputation, DegenerateRangeUsesBinZeroWithUnitWeights) {
    auto config = dictationSpectrumConfig(4);
    config.freqLow = 9000;  // above the 8 kHz Nyquist of 16 kHz input
    AudioSpectrumComputation spectrum(16000, config);
    for (const auto& r : spectrum.bandRanges()) EXPECT_EQ(r, (AudioSpectrumComputation::BinRange{0, 1}));
    for (float w : spectrum.bandWeights()) EXPECT_EQ(w, 1.0f);
}

TEST(AudioSpectrumComputation, TransformsOncePer512SamplesAndRestartsTheCounter) {
    AudioSpectrumComputation spectrum(16000, dictationSpectrumConfig());
    std::vector<float> chunk(341, 0.1f);
    std::vector<bool> fired;
    for (int i = 0; i < 6; ++i) fired.push_back(spectrum.process(chunk.data(), 341));
    EXPECT_EQ(fired, (std::vector<bool>{false, true, false, true, false, true}));
    EXPECT_EQ(spectrum.samplesSinceLastFFT(), 0);
    std::vector<float> big(5000, 0.1f);
    EXPECT_TRUE(spectrum.process(big.data(), 5000));
    EXPECT_EQ(spectrum.samplesSinceLastFFT(), 0) << "one transform per call, counter set to 0";
    EXPECT_FALSE(spectrum.process(big.data(), 0));
}

// The band values follow a packed real FFT that yields twice the DFT, a periodic normalised
// Hann window, sqrt(mean power)/512 × weight, then the envelope scaling.
TEST(AudioSpectrumComputation, BandValuesMatchTheReferenceFormula) {
    const auto config = dictationSpectrumConfig();
    AudioSpectrumComputation spectrum(16000, config);
    std::vector<float> signal(1024);
    for (int n = 0; n < 1024; ++n)
        signal[n] = 0.3f * std::sin(2 * std::numbers::pi_v<float> * 1000.0f * float(n) / 16000.0f) +
                    0.05f * std::sin(2 * std::numbers::pi_v<float> * 250.0f * float(n) / 16000.0f);
    ASSERT_TRUE(spectrum.process(signal.data(), 1024));

    std::vector<double> mags(512);
    std::vector<std::complex<double>> X(513);
    for (int k = 0; k <= 512; ++k) {
        std::complex<double> sum = 0;
        for (int n = 0; n < 1024; ++n) {
            const double w = 0.5 * (1 - std::cos(2 * std::numbers::pi * n / 1024));
            sum += double(signal[n]) * w * std::polar(1.0, -2 * std::numbers::pi * k * n / 1024);
        }
        X[k] = sum;
    }
    for (int k = 1; k < 512; ++k) mags[k] = 4 * std::norm(X[k]);
    std::vector<double> raw(10);
    double largest = 0;
    for (int b = 0; b < 10; ++b) {
        const auto [first, last] = spectrum.bandRanges()[b];
        double sum = 0;
        for (int k = first; k < last; ++k) sum += mags[k];
        raw[b] = std::sqrt(sum / (last - first)) / 512 * spectrum.bandWeights()[b];
        largest = std::max(largest, raw[b]);
    }
    const double envelope = 0.012 + (largest - 0.012) * 0.005;
    EXPECT_NEAR(spectrum.globalEnvelope(), envelope, envelope * 1e-4);
    const auto bands = spectrum.currentBands();
    for (int b = 0; b < 10; ++b) {
        const double expected = std::min(0.54 * raw[b] / std::max(envelope, 0.018), 1.0);
        EXPECT_NEAR(bands[b], expected, 1e-3 + expected * 1e-3) << "band " << b;
    }
}

TEST(AudioSpectrumComputation, NaNBurstReadsOneAndOnlyDecaysTheEnvelope) {
    AudioSpectrumComputation spectrum(16000, dictationSpectrumConfig());
    std::vector<float> nan(512, std::numeric_limits<float>::quiet_NaN());
    ASSERT_TRUE(spectrum.process(nan.data(), 512));
    EXPECT_EQ(spectrum.currentBands(), std::vector<float>(10, 1.0f));
    EXPECT_FLOAT_EQ(spectrum.globalEnvelope(), 0.012f * 0.999f);
    spectrum.reset();
    EXPECT_EQ(spectrum.currentBands(), std::vector<float>(10, 0.0f));
    EXPECT_FLOAT_EQ(spectrum.globalEnvelope(), 0.012f);
    EXPECT_EQ(spectrum.samplesSinceLastFFT(), 0);
}
