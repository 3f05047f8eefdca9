#include "Corvella/meetings/WaveformStrip.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace corvella {

WaveformStrip::WaveformStrip(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setOpaquePainting(false);
    setAntialiasing(true);
    connect(this, &WaveformStrip::appearanceChanged, this, [this] { update(); });
}

int WaveformStrip::barCount(double width) {
    return std::max(1, int((width + 2) * 0.25));
}

QList<double> WaveformStrip::resample(const QList<double>& levels, int count) {
    const auto n = int(levels.size());
    QList<double> out;
    if (n == 0 || count < 1) return out;
    out.reserve(count);
    for (int b = 0; b < count; ++b) {
        if (count < n) {
            const int s = int(std::int64_t(n) * b / count);
            const int e = std::max(s + 1, int(std::int64_t(n) * (b + 1) / count));
            out.append(*std::max_element(levels.begin() + s, levels.begin() + e));
        } else {
            const double p = std::clamp((b + 0.5) * n / count - 0.5, 0.0, double(n - 1));
            const int i = int(p);
            const int j = std::min(i + 1, n - 1);
            out.append(levels[i] + (levels[j] - levels[i]) * (p - i));
        }
    }
    return out;
}

QList<WaveformStrip::Bar> WaveformStrip::layout(double width, double height, const QList<double>& levels, int heard) {
    const int count = barCount(width);
    const QList<double> values = resample(levels, count);
    const double span = std::max(0.0, height - 2);
    const double left = (width - (4.0 * count - 2)) * 0.5;
    QList<Bar> bars;
    for (int i = 0; i < int(values.size()); ++i) {
        const double h = span * double(values[i]) + 2;
        const double centre = (i + 0.5) / count;
        bars.append({QRectF(left + 4.0 * i, (height - h) * 0.5, 2, h), heard / 64.0 > centre});
    }
    return bars;
}

void WaveformStrip::setLevels(const QList<double>& levels) {
    if (levels_ == levels) return;
    levels_ = levels;
    emit appearanceChanged();
}

void WaveformStrip::setHeard(int heard) {
    if (heard_ == heard) return;
    heard_ = heard;
    emit appearanceChanged();
}

void WaveformStrip::setHeardColor(const QColor& color) {
    if (heardColor_ == color) return;
    heardColor_ = color;
    emit appearanceChanged();
}

void WaveformStrip::setRestColor(const QColor& color) {
    if (restColor_ == color) return;
    restColor_ = color;
    emit appearanceChanged();
}

void WaveformStrip::paint(QPainter* painter) {
    // Two fills whatever the number of bars.
    QPainterPath heardPath, restPath;
    for (const Bar& bar : layout(width(), height(), levels_, heard_))
        (bar.heard ? heardPath : restPath).addRoundedRect(bar.rect, 1, 1);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->fillPath(restPath, restColor_);
    painter->fillPath(heardPath, heardColor_);
}

}  // namespace corvella

#include "moc_WaveformStrip.cpp"
