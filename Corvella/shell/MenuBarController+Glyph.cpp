#include "Corvella/shell/CorvellaMark.h"
#include "Corvella/shell/MenuBarController.h"
#include "platform/statusitem/StatusItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace corvella {

namespace {
const QColor kAttentionOrange(0xff, 0x95, 0x00);

QImage tinted(const QImage& glyph, const QColor& colour) {
    QImage result(glyph.size(), QImage::Format_ARGB32_Premultiplied);
    result.setDevicePixelRatio(glyph.devicePixelRatio());
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.drawImage(QPoint(0, 0), glyph);
    // Only the glyph's own pixels take the colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    painter.fillRect(QRect(QPoint(0, 0), glyph.size()), colour);
    return result;
}
}  // namespace

QImage MenuBarController::statusGlyph() {
    const QImage mark = CorvellaMark::render(QSize(22, 14));
    if (mark.isNull()) return {};
    // Status areas do not recolour icons; draw it in the desktop's text colour.
    return tinted(mark, QGuiApplication::palette().color(QPalette::WindowText));
}

QImage MenuBarController::attentionGlyph(const QImage& glyph) {
    return tinted(glyph, kAttentionOrange);
}

void MenuBarController::updateGlyph(PermissionState permission) {
    if (!statusItem_) return;
    QImage glyph = statusGlyph();
    if (glyph.isNull()) {
        statusItem_->setImage({}, tr("Corvella"));
        return;
    }
    if (permission == PermissionState::microphoneMissing || permission == PermissionState::accessibilityMissing) {
        statusItem_->setImage(attentionGlyph(glyph), tr("Corvella, a permission is missing"));
        return;
    }
    statusItem_->setImage(glyph, tr("Corvella"));
}

}  // namespace corvella
