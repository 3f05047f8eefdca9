#include "Corvella/indicator/VoiceWaveform.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvella {

std::optional<double> VoiceWaveformBars::tickInterval(bool recording, bool processing, bool translating) {
    if (recording) return 1.0 / 30;
    if (!processing) return std::nullopt;
    return translating ? 0.05 : 1.0 / 12;
}

double VoiceWaveformBars::frameWidth(int n, double barWidth, double barSpacing) {
    return barWidth * n + barSpacing * std::max(n - 1, 0);
}

void VoiceWaveformBars::apply(const Config& config, const std::optional<std::vector<float>>& bands, QSizeF viewSize) {
    const std::optional<Config> previous = config_;
    config_ = config;
    if (previous && previous->isRecording && !config.isRecording)
        processingStartTime_ = config.isProcessing ? config.time : 0;
    else if (!config.isRecording && !config.isProcessing)
        processingStartTime_ = 0;
    if (!previous || previous->barCount != config.barCount) rebuild(config.barCount);
    const bool keepEnvelopes =
        (previous && previous->isRecording && config.isRecording) || (config.isProcessing && !config.isRecording);
    if (!keepEnvelopes) std::fill(envelopes_.begin(), envelopes_.end(), 0.0);
    draw(bands, viewSize);
}

void VoiceWaveformBars::rebuild(int n) {
    bars_.clear();
    heightProfile_.clear();
    breathProfile_.clear();
    releaseProfile_.clear();
    blends_.clear();
    if (n <= 0) return;
    for (int i = 0; i < n; ++i) {
        const double s = n == 1 ? std::sin(std::numbers::pi / 2) : std::sin(double(i) / (n - 1) * std::numbers::pi);
        heightProfile_.push_back(0.55 + (1 - 0.55) * s);
        breathProfile_.push_back(0.02 + (0.06 - 0.02) * s);
        releaseProfile_.push_back(0.32 - 0.1 * s);
        const double u = n == 1 ? 0.5 : double(i) / (n - 1);
        blends_.emplace_back(0.35 * u, 0.3 + 0.7 * u);
    }
    envelopes_.assign(std::size_t(n), 0.0);
    bandsBuffer_.assign(std::size_t(n), 0.0f);
    cachedColours_.clear();
    cachedOpacity_ = cachedMorph_ = -1;
    bars_.resize(std::size_t(n));
}

void VoiceWaveformBars::paint(QPainter& painter) const {
    painter.save();
    painter.setPen(Qt::NoPen);
    for (const Bar& bar : bars_) {
        if (bar.frame.isEmpty()) continue;
        QLinearGradient gradient(bar.frame.bottomLeft(), bar.frame.topLeft());
        gradient.setColorAt(0, bar.bottom);
        gradient.setColorAt(1, bar.top);
        painter.setOpacity(bar.opacity);
        painter.setBrush(gradient);
        const double r = bar.frame.width() / 2;
        painter.drawRoundedRect(bar.frame, r, r);
    }
    painter.restore();
}

double VoiceWaveformBars::recordingHeight(int i, double t) const {
    const auto at = [i](const std::vector<double>& v, double fallback) {
        return std::size_t(i) < v.size() ? v[std::size_t(i)] : fallback;
    };
    const double hp = at(heightProfile_, 1), bp = at(breathProfile_, 0.06), env = at(envelopes_, 0);
    const double v = std::max(env, bp * std::sin(0.4 * i + 1.8 * t) + 0.15) + 0.05 * std::sin(0.5 * i + 1.6 * t) +
                     0.02 * std::sin(1.3 * i + 6.5 * t);
    const auto& c = *config_;
    return c.minBarHeight + hp * (c.maxBarHeight - c.minBarHeight) * std::clamp(v, 0.0, 1.0);
}

void VoiceWaveformBars::draw(const std::optional<std::vector<float>>& bands, QSizeF viewSize) {
    if (!config_ || viewSize.isEmpty()) return;
    const Config& c = *config_;
    if (int(bars_.size()) != c.barCount) rebuild(c.barCount);
    if (bars_.empty()) return;
    const int n = c.barCount;

    if (c.isRecording && bands && !bandsBuffer_.empty()) {
        std::copy_n(bands->begin(), std::min(bands->size(), bandsBuffer_.size()), bandsBuffer_.begin());
        for (int i = 0; i < n; ++i) {
            const double level = std::clamp(double(bandsBuffer_[std::size_t(i)]), 0.0, 1.0);
            double& env = envelopes_[std::size_t(i)];
            env += (level - env) * (level > env ? 0.55 : releaseProfile_[std::size_t(i)]);
        }
    }

    const double elapsed = c.time - processingStartTime_;
    double opacity, morph = 0;
    if (c.isRecording) {
        opacity = c.isLightMode ? 1.0 : 0.85;
    } else if (c.isProcessing) {
        opacity = c.isLightMode ? 1.0 : 0.85;
        if (processingStartTime_ > 0) morph = std::min(elapsed * 4, 1.0);
    } else {
        opacity = c.isLightMode ? 0.85 : (c.onGlass ? 0.8 : 0.7);
    }

    const bool sendColours = opacity != cachedOpacity_ || morph != cachedMorph_ || cachedLight_ != c.isLightMode ||
                             int(cachedColours_.size()) != n;
    if (sendColours) {
        // Dark: cream at the bottom left to blue at the top right; light: two blues.
        const double start[3] = {c.isLightMode ? 0.137 : 1.0, c.isLightMode ? 0.416 : 0.98,
                                 c.isLightMode ? 0.871 : 0.804};
        const double end[3] = {c.isLightMode ? 0.059 : 0.341, c.isLightMode ? 0.227 : 0.659,
                               c.isLightMode ? 0.565 : 1.0};
        const double target = c.isLightMode ? 0.15 : 1.0;
        auto colour = [&](double x) {
            double ch[3];
            for (int k = 0; k < 3; ++k) {
                ch[k] = start[k] + (end[k] - start[k]) * x;
                if (morph > 0) ch[k] += morph * (target - ch[k]);
            }
            return QColor::fromRgbF(float(ch[0]), float(ch[1]), float(ch[2]), float(opacity));
        };
        cachedColours_.clear();
        for (const auto& [bottom, top] : blends_) cachedColours_.emplace_back(colour(bottom), colour(top));
        cachedOpacity_ = opacity;
        cachedMorph_ = morph;
        cachedLight_ = c.isLightMode;
        ++colourComputations_;
    }

    const double x0 = (viewSize.width() - frameWidth(n, c.barWidth, c.barSpacing)) * 0.5;
    const double span = c.maxBarHeight - c.minBarHeight;
    for (int i = 0; i < n; ++i) {
        double h = c.minBarHeight;
        if (c.reduceMotion) {
            h = c.isRecording ? (c.minBarHeight + c.maxBarHeight) / 2
                              : (c.isProcessing ? c.minBarHeight + span / 3 : c.minBarHeight);
        } else if (c.isRecording) {
            h = recordingHeight(i, c.time);
        } else if (c.isProcessing && processingStartTime_ > 0) {
            const double F = elapsed - 0.04 * i;
            if (F > 0 && F < 0.18)
                h = c.minBarHeight + span * std::sin(F / 0.18 * std::numbers::pi) * 0.45;
            else if (elapsed > 0.7 && c.isTranslating)
                h = c.minBarHeight + span * std::min((elapsed - 0.7) / 0.3, 1.0) *
                                         ((std::sin((elapsed - 0.7) * 3.5 - 0.65 * i) + 1) / 2) * 0.55;
        }
        Bar& bar = bars_[std::size_t(i)];
        bar.frame = QRectF(x0 + (c.barWidth + c.barSpacing) * i, (viewSize.height() - h) / 2, c.barWidth, h);
        bar.opacity =
            c.isRecording && c.reduceMotion ? 0.3 + 0.7 * std::clamp(envelopes_[std::size_t(i)], 0.0, 1.0) : 1.0;
        bar.bottom = cachedColours_[std::size_t(i)].first;
        bar.top = cachedColours_[std::size_t(i)].second;
    }
}

}  // namespace corvella
