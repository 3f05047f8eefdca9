#include "platform/panel/PanelCorners.h"

#include <QList>
#include <QRect>
#include <algorithm>
#include <cmath>

namespace platform {

QRegion PanelCorners::plate(QSize windowSize, double devicePixelRatio) const {
    const auto px = [devicePixelRatio](double units) {
        return static_cast<int>(std::lround(units * devicePixelRatio));
    };
    const QRect box(px(inset.left()), px(inset.top()), px(windowSize.width()) - px(inset.left()) - px(inset.right()),
                    px(windowSize.height()) - px(inset.top()) - px(inset.bottom()));
    if (box.width() <= 0 || box.height() <= 0) return {};
    const double half = std::min(box.width(), box.height()) / 2.0;
    const double r = isCapsule ? half : std::clamp(radius * devicePixelRatio, 0.0, half);

    // One band per run of rows that the corners cut equally deep; a pixel belongs to the plate when
    // its centre does, which is what an antialiased edge paints at least half.
    QList<QRect> bands;
    for (int row = 0; row < box.height(); ++row) {
        const double y = row + 0.5;
        const double intoCorner = y < r ? r - y : (y > box.height() - r ? y - (box.height() - r) : 0);
        int cut = 0;
        if (intoCorner > 0) {
            const double dx = r - std::sqrt(std::max(0.0, r * r - intoCorner * intoCorner));
            cut = std::max(0, static_cast<int>(std::ceil(dx - 0.5)));
        }
        const QRect line(box.left() + cut, box.top() + row, box.width() - 2 * cut, 1);
        if (line.width() <= 0) continue;
        if (!bands.isEmpty() && bands.last().left() == line.left() && bands.last().width() == line.width() &&
            bands.last().bottom() + 1 == line.top())
            bands.last().setBottom(line.bottom());
        else
            bands << line;
    }
    QRegion region;
    region.setRects(bands.constData(), static_cast<int>(bands.size()));
    return region;
}

}  // namespace platform
