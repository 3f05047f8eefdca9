#include "TessalineUI/SymbolItem.h"

#include "TessalineUI/Symbols.h"

#include <QGuiApplication>
#include <QPainter>
#include <QQuickWindow>
#include <cmath>

namespace tessaline {

SymbolItem::SymbolItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitSize(size_, size_);
    setAntialiasing(true);
}

void SymbolItem::setName(const QString& name) {
    if (name == name_) return;
    name_ = name;
    emit nameChanged();
    update();
}
void SymbolItem::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}
void SymbolItem::setSize(double size) {
    if (size == size_) return;
    size_ = size;
    setImplicitSize(size, size);
    emit sizeChanged();
    update();
}
bool SymbolItem::isFallback() const {
    // No name draws nothing (an optional mark): not a symbol that lacks its drawing.
    return !name_.isEmpty() && Symbols::sourceFor(name_) == Symbols::Source::fallback;
}

int SymbolItem::pixelsFor(double side) const {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : qGuiApp->devicePixelRatio();
    return static_cast<int>(std::ceil(side * dpr));
}

void SymbolItem::componentComplete() {
    QQuickPaintedItem::componentComplete();
    // Built in slices before its window shows: drawn meanwhile on another thread, at the size it has
    // now, so that the window's first frame does not parse every symbol it shows.
    const double side = std::min(width(), height());
    Symbols::drawAhead(name_, color_, pixelsFor(side > 0 ? side : size_));
}

void SymbolItem::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    if (side <= 0) return;
    // Drawn at the screen's pixels and shown at the item's size; the image is shared, not changed.
    const QImage image = Symbols::render(name_, color_, pixelsFor(side));
    painter->drawImage(QRectF((width() - side) / 2, (height() - side) / 2, side, side), image);
}

}  // namespace tessaline

#include "moc_SymbolItem.cpp"
