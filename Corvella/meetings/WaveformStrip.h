#pragma once

#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The small waveform of a queued file: one 2-point bar per 4 points of width, centred; the bars the
// decoder has reached in the heard colour, the rest faint.
class WaveformStrip : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    // Display levels (0…1), and how far decoding got in 64ths of the file.
    Q_PROPERTY(QList<double> levels READ levels WRITE setLevels NOTIFY appearanceChanged)
    Q_PROPERTY(int heard READ heard WRITE setHeard NOTIFY appearanceChanged)
    Q_PROPERTY(QColor heardColor READ heardColor WRITE setHeardColor NOTIFY appearanceChanged)
    Q_PROPERTY(QColor restColor READ restColor WRITE setRestColor NOTIFY appearanceChanged)

public:
    struct Bar {
        QRectF rect;
        bool heard = false;
        bool operator==(const Bar&) const = default;
    };

    explicit WaveformStrip(QQuickItem* parent = nullptr);

    static int barCount(double width);
    // `count` values from `levels`: the loudest of each group when fewer, interpolated when more.
    static QList<double> resample(const QList<double>& levels, int count);
    static QList<Bar> layout(double width, double height, const QList<double>& levels, int heard);

    const QList<double>& levels() const { return levels_; }
    void setLevels(const QList<double>& levels);
    int heard() const { return heard_; }
    void setHeard(int heard);
    QColor heardColor() const { return heardColor_; }
    void setHeardColor(const QColor& color);
    QColor restColor() const { return restColor_; }
    void setRestColor(const QColor& color);

    void paint(QPainter* painter) override;

signals:
    void appearanceChanged();

private:
    QList<double> levels_;
    int heard_ = 0;
    QColor heardColor_;
    QColor restColor_;
};

}  // namespace corvella
