#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// A containment mask that answers presses `margin` points beyond an item's box (the minimum hit
// target), or only inside the disc of a round control.
class HitMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* item MEMBER item_)
    Q_PROPERTY(double margin MEMBER margin_)
    Q_PROPERTY(bool round MEMBER round_)
public:
    using QObject::QObject;
    Q_INVOKABLE bool contains(const QPointF& point) const;

private:
    QPointer<QQuickItem> item_;
    double margin_ = 0;
    bool round_ = false;
};

}  // namespace tessaline
