#include "Corvella/shell/CorvellaMark.h"
#include "Corvella/shell/MenuBarController.h"
#include "platform/statusitem/StatusItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace corvella {

namespace {
const QColor kAttentionOrange(0xff, 0x95, 0x00);
const QColor kRecordingRed(0xff, 0x3b, 0x30);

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

QImage MenuBarController::recordingGlyph(const QImage& glyph) {
    QImage result = glyph.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    // The light sits in the lower right corner, cut out of the mark so that it reads on any tray colour.
    const qreal d = result.height() * 0.6 / result.devicePixelRatio();
    const QRectF light(result.width() / result.devicePixelRatio() - d, result.height() / result.devicePixelRatio() - d,
                       d, d);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(light.adjusted(-1.5, -1.5, 1.5, 1.5));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setBrush(kRecordingRed);
    painter.drawEllipse(light);
    return result;
}

void MenuBarController::updateGlyph(PermissionState permission) {
    if (!statusItem_) return;
    QImage glyph = statusGlyph();
    QString description = tr("Corvella");
    if (!glyph.isNull() &&
        (permission == PermissionState::microphoneMissing || permission == PermissionState::accessibilityMissing)) {
        glyph = attentionGlyph(glyph);
        description = tr("Corvella, a permission is missing");
    }
    // A meeting being recorded shows in the tray itself, not only in the menu.
    MeetingRecorder* recorder = services_.meetingRecorder();
    if (recorder && recorder->phase() != MeetingRecorder::Phase::idle) {
        if (!glyph.isNull()) glyph = recordingGlyph(glyph);
        description += u'\n' + elapsedTitle();
    }
    statusItem_->setImage(glyph, description);
}

void MenuBarController::followRecording(MeetingRecorder::Phase phase) {
    if (phase == MeetingRecorder::Phase::idle) {
        recordingTicker_.reset();
    } else if (!recordingTicker_) {
        recordingTicker_ = std::make_unique<QTimer>();
        recordingTicker_->setInterval(1000);
        connect(recordingTicker_.get(), &QTimer::timeout, this, [this] { updateGlyph(state_.permissionState()); });
        recordingTicker_->start();
    }
    updateGlyph(state_.permissionState());
}

}  // namespace corvella
