#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

class QPainter;

namespace corvella {

// A row of rounded bars: live band levels over a gentle breath while recording, a sweep and (while
// translating) a travelling wave while processing, a resting row otherwise. Pure: each tick applies
// a configuration and yields the bars' frames, opacities and colours.
class VoiceWaveformBars {
public:
    struct Config {
        bool isRecording = false;
        bool isProcessing = false;
        bool isTranslating = false;
        bool isLightMode = false;
        bool onGlass = false;
        bool reduceMotion = false;
        int barCount = 10;
        double barWidth = 2, barSpacing = 2, minBarHeight = 2, maxBarHeight = 12;
        double time = 0;  // animation time, seconds
        bool operator==(const Config&) const = default;
    };
    struct Bar {
        QRectF frame;
        double opacity = 1;
        QColor bottom, top;
    };

    // The clock interval for a state; none while idle.
    static std::optional<double> tickInterval(bool recording, bool processing, bool translating);
    static double frameWidth(int barCount, double barWidth, double barSpacing);

    // `bands`: the band store's values, read while recording (none: the store is not attached).
    void apply(const Config& config, const std::optional<std::vector<float>>& bands, QSizeF viewSize);

    const std::vector<Bar>& bars() const { return bars_; }
    // The bars as they stand: rounded, each a gradient from its bottom colour to its top colour.
    void paint(QPainter& painter) const;
    const std::vector<double>& envelopes() const { return envelopes_; }
    const std::vector<double>& heightProfile() const { return heightProfile_; }
    const std::vector<double>& releaseProfile() const { return releaseProfile_; }
    double processingStartTime() const { return processingStartTime_; }
    // Colours are worked out again only when the appearance changes.
    int colourComputations() const { return colourComputations_; }

private:
    void rebuild(int count);
    void draw(const std::optional<std::vector<float>>& bands, QSizeF viewSize);
    double recordingHeight(int i, double t) const;

    std::optional<Config> config_;
    std::vector<Bar> bars_;
    std::vector<double> envelopes_, heightProfile_, breathProfile_, releaseProfile_;
    std::vector<std::pair<double, double>> blends_;
    std::vector<float> bandsBuffer_;
    std::vector<std::pair<QColor, QColor>> cachedColours_;
    double cachedOpacity_ = -1, cachedMorph_ = -1;
    std::optional<bool> cachedLight_;
    double processingStartTime_ = 0;
    int colourComputations_ = 0;
};

}  // namespace corvella
