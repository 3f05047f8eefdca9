#include "Corvella/indicator/TintedMark.h"

#include <QFile>
#include <QPainter>
#include <QQuickWindow>
#include <QSvgRenderer>

namespace corvella {

namespace {
const QString kMark = QStringLiteral(":/Resources/CorvellaMark.svg");
}

TintedMark::TintedMark(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setImplicitHeight(14);
    setImplicitWidth(qRound(14 * 1.6));
}

void TintedMark::setColor(const QColor& color) {
    if (color == color_) return;
    color_ = color;
    emit colorChanged();
    update();
}

bool TintedMark::isAvailable() {
    return QFile::exists(kMark);
}

void TintedMark::paint(QPainter* painter) {
    QSvgRenderer svg(kMark);
    if (!svg.isValid() || width() <= 0 || height() <= 0) return;
    // The mark's own colours are ignored: it is a template drawn in the tint.
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    QImage image((size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        svg.render(&p, QRectF(QPointF(0, 0), size()));
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(QRectF(QPointF(0, 0), size()), color_);
    }
    painter->drawImage(QRectF(QPointF(0, 0), size()), image);
}

}  // namespace corvella

#include "moc_TintedMark.cpp"
