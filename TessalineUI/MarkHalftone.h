#pragma once

#include <QQuickPaintedItem>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// The mark as a field of halftone dots on the blue-to-white ramp; decoration only.
class MarkHalftone : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double cell MEMBER cell_ NOTIFY changed)
    Q_PROPERTY(double angle MEMBER angle_ NOTIFY changed)  // degrees
    Q_PROPERTY(double gain MEMBER gain_ NOTIFY changed)
    Q_PROPERTY(double axis MEMBER axis_ NOTIFY changed)
public:
    explicit MarkHalftone(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    // Draws the field for a W x H canvas; returns the number of dots drawn.
    static int draw(QPainter* painter, double width, double height, double cell, double angleDegrees, double gain,
                    double axis);

signals:
    void changed();

private:
    double cell_ = 7;
    double angle_ = 15;
    double gain_ = 1.4;
    double axis_ = 0.34;
};

}  // namespace tessaline
