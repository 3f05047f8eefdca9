#include "Corvella/brief/BriefPanelGeometry.h"

#include <QStringList>
#include <cmath>

namespace corvella::BriefPanelGeometry {

QPoint defaultTopLeft(const QRect& visibleFrame) {
    const int right = visibleFrame.x() + visibleFrame.width();
    return {right - panelWidth + marginLeft - edgeGap, visibleFrame.y() - marginTop + edgeGap};
}

int fittedHeight(double cardHeight) {
    return int(std::ceil(cardHeight + marginTop + marginBottom));
}

QString originText(const QPoint& topLeft, int height, int primaryHeight) {
    const long y = std::lround(std::trunc(double(primaryHeight - (topLeft.y() + height))));
    return QStringLiteral("%1,%2").arg(topLeft.x()).arg(y);
}

std::optional<QPoint> rememberedTopLeft(const QString& stored, int height, int primaryHeight,
                                        const QList<QRect>& visibleFrames) {
    QList<double> numbers;
    for (const QString& piece : stored.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const double value = piece.toDouble(&ok);
        if (ok) numbers << value;
    }
    if (numbers.size() != 2) return std::nullopt;
    const double x = numbers[0], yUp = numbers[1];
    const QPointF cardCorner(x + marginLeft, primaryHeight - (yUp + height - marginTop));
    for (const QRect& frame : visibleFrames)
        if (QRectF(frame).adjusted(-1, -1, 1, 1).contains(cardCorner))
            return QPoint(int(x), int(primaryHeight - (yUp + height)));
    return std::nullopt;
}

}  // namespace corvella::BriefPanelGeometry
