#include "TessalineUI/Symbols.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <deque>
#include <mutex>

namespace tessaline {

QString Symbols::ownFile(const QString& name) {
    const QString path = QStringLiteral(":/TessalineUI/symbols/%1.svg").arg(name);
    return QFile::exists(path) ? path : QString();
}

void Symbols::ensureSymbolicIconTheme() {
    // A bare session's generic theme ("hicolor") has no symbolic icons; Adwaita has the ones we map.
    if (QIcon::hasThemeIcon(QStringLiteral("user-trash-symbolic"))) return;
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Without a desktop theme nothing is searched: start from the generic one.
    if (QIcon::themeName().isEmpty()) QIcon::setThemeName(QStringLiteral("hicolor"));
    // Platforms without a desktop theme (offscreen, minimal) search no system icon folders at all.
    QStringList paths = QIcon::themeSearchPaths();
    const QStringList system = QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                         QStandardPaths::LocateDirectory);
    for (const QString& dir : system)
        if (!paths.contains(dir)) paths.append(dir);
    // Also drops the themes looked up so far, which were read without the fallback.
    QIcon::setThemeSearchPaths(paths);
}

Symbols::Source Symbols::sourceFor(const QString& name) {
    return ownFile(name).isEmpty() ? Source::fallback : Source::own;
}

namespace {

QImage drawn(const QString& name, const QColor& color, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // No name means no symbol (an optional mark, say): nothing to draw, not an unknown one.
    if (size <= 0 || name.isEmpty()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (Symbols::sourceFor(name)) {
        case Symbols::Source::own: {
            QSvgRenderer svg(Symbols::ownFile(name));
            svg.render(&painter, QRectF(0, 0, size, size));
            break;
        }
        case Symbols::Source::fallback: {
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

}  // namespace

QImage Symbols::render(const QString& name, const QColor& color, int size) {
    // A view repaints the same few symbols over and over (every card of a grid, every frame of a
    // hover), and each drawing reads and parses its file: each is drawn once per colour and size.
    struct Drawn {
        QString name;
        QRgb rgba;
        int size;
        QImage image;
    };
    static std::mutex lock;
    static std::deque<Drawn> kept;
    constexpr std::size_t keptAtMost = 256;
    const QRgb rgba = color.rgba();
    {
        const std::lock_guard guard(lock);
        for (const Drawn& one : kept)
            if (one.size == size && one.rgba == rgba && one.name == name) return one.image;
    }
    QImage image = drawn(name, color, size);
    const std::lock_guard guard(lock);
    if (kept.size() >= keptAtMost) kept.pop_front();
    kept.push_back({name, rgba, size, image});
    return image;
}

}  // namespace tessaline
