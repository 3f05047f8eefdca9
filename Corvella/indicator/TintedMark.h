#pragma once

#include <QColor>
#include <QQuickPaintedItem>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The application's mark (the "CorvellaMark.svg" resource) drawn in one colour.
class TintedMark : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool isAvailable READ isAvailable CONSTANT)
public:
    explicit TintedMark(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(const QColor& color);
    static bool isAvailable();
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor color_ = Qt::white;
};

}  // namespace corvella
