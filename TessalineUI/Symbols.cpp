#include "TessalineUI/Symbols.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>

namespace tessaline {

QString Symbols::ownFile(const QString& name) {
    const QString path = QStringLiteral(":/TessalineUI/symbols/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

QString Symbols::freedesktopName(const QString& name) {
    static const QHash<QString, QString> names = {
        {"trash", "user-trash-symbolic"},
        {"trash.fill", "user-trash-symbolic"},
        {"gearshape", "emblem-system-symbolic"},
        {"magnifyingglass", "system-search-symbolic"},
        {"folder", "folder-symbolic"},
        {"folder.fill", "folder-symbolic"},
        {"doc.on.doc", "edit-copy-symbolic"},
        {"calendar", "x-office-calendar-symbolic"},
        {"minus", "list-remove-symbolic"},
        {"pencil", "document-edit-symbolic"},
        {"arrow.clockwise", "view-refresh-symbolic"},
        {"info.circle", "dialog-information-symbolic"},
        {"mic", "audio-input-microphone-symbolic"},
        {"speaker.wave.2", "audio-volume-high-symbolic"},
        {"keyboard", "input-keyboard-symbolic"},
        {"globe", "web-browser-symbolic"},
        {"person", "avatar-default-symbolic"},
        {"star", "non-starred-symbolic"},
        {"star.fill", "starred-symbolic"},
        {"bell", "preferences-system-notifications-symbolic"},
        {"lock", "changes-prevent-symbolic"},
        {"play.fill", "media-playback-start-symbolic"},
        {"pause.fill", "media-playback-pause-symbolic"},
        {"stop.fill", "media-playback-stop-symbolic"},
        {"square.and.arrow.up", "document-send-symbolic"},
        {"link", "insert-link-symbolic"},
        {"photo", "image-x-generic-symbolic"},
        {"clock", "document-open-recent-symbolic"},
        {"questionmark.circle", "help-about-symbolic"},
        {"doc", "text-x-generic-symbolic"},
        {"note.text", "accessories-text-editor-symbolic"},
        {"person.2.wave.2", "system-users-symbolic"},
    };
    return names.value(name);
}

Symbols::Source Symbols::sourceFor(const QString& name) {
    if (!ownFile(name).isEmpty()) return Source::own;
    const QString themed = freedesktopName(name);
    if (!themed.isEmpty() && QIcon::hasThemeIcon(themed)) return Source::theme;
    return Source::fallback;
}

QImage Symbols::render(const QString& name, const QColor& color, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    if (size <= 0) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (sourceFor(name)) {
        case Source::own: {
            QSvgRenderer svg(ownFile(name));
            svg.render(&painter, QRectF(0, 0, size, size));
            break;
        }
        case Source::theme:
            QIcon::fromTheme(freedesktopName(name)).paint(&painter, QRect(0, 0, size, size));
            break;
        case Source::fallback: {
            // A dashed box with a question mark: an unknown name shows, it does not vanish.
            QPen pen(Qt::black, std::max(1.0, size / 12.0), Qt::DashLine);
            painter.setPen(pen);
            const double inset = size / 8.0;
            painter.drawRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 8.0, size / 8.0);
            QFont font;
            font.setPixelSize(std::max(1, size / 2));
            font.setBold(true);
            painter.setFont(font);
            painter.drawText(QRectF(0, 0, size, size), Qt::AlignCenter, QStringLiteral("?"));
            break;
        }
    }
    // Symbols are single-colour shapes: keep their coverage and paint it in the wanted colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    return image;
}

}  // namespace tessaline
