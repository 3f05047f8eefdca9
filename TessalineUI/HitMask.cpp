#include "TessalineUI/HitMask.h"

namespace tessaline {

bool HitMask::contains(const QPointF& point) const {
    if (!item_) return false;
    const double w = item_->width(), h = item_->height();
    if (round_) {
        const double dx = point.x() - w / 2, dy = point.y() - h / 2, r = std::min(w, h) / 2 + margin_;
        return dx * dx + dy * dy <= r * r;
    }
    return point.x() >= -margin_ && point.y() >= -margin_ && point.x() <= w + margin_ && point.y() <= h + margin_;
}

}  // namespace tessaline

#include "moc_HitMask.cpp"
