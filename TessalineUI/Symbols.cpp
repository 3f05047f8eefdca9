#include "TessalineUI/Symbols.h"

#include "TessalineUtils/SerialExecutor.h"

#include <QFile>
#include <QHash>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QSvgRenderer>

#include <atomic>
#include <deque>
#include <mutex>
#include <vector>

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

// Kept drawings, one per name, colour and size; and those being drawn ahead.
struct Drawn {
    QString name;
    QRgb rgba;
    int size;
    QImage image;
};
struct Kept {
    std::mutex lock;
    std::deque<Drawn> drawings;
    std::vector<Drawn> ahead;  // being drawn off the interface thread (no image yet)
};
constexpr std::size_t keptAtMost = 256;

Kept& kept() {
    static Kept& made = *new Kept;  // a drawing ahead may finish after statics go
    return made;
}

bool same(const Drawn& one, const QString& name, QRgb rgba, int size) {
    return one.size == size && one.rgba == rgba && one.name == name;
}

const QImage* keptLocked(const Kept& all, const QString& name, QRgb rgba, int size) {
    for (const Drawn& one : all.drawings)
        if (same(one, name, rgba, size)) return &one.image;
    return nullptr;
}

void keepLocked(Kept& all, const QString& name, QRgb rgba, int size, const QImage& image) {
    if (keptLocked(all, name, rgba, size)) return;
    if (all.drawings.size() >= keptAtMost) all.drawings.pop_front();
    all.drawings.push_back({name, rgba, size, image});
}

// One thread, made by `prepareDrawingAhead` and kept; none until then. A thread is made only under the
// dynamic loader's lock, which a library being loaded on another thread may hold for seconds: a view that
// was not prepared draws its symbols as it paints them, as it would without this.
std::atomic<tessaline::SerialExecutor*> drawingAhead{nullptr};

}  // namespace

QImage Symbols::render(const QString& name, const QColor& color, int size) {
    // A view repaints the same few symbols over and over (every card of a grid, every frame of a
    // hover), and each drawing reads and parses its file: each is drawn once per colour and size.
    const QRgb rgba = color.rgba();
    {
        Kept& all = kept();
        const std::lock_guard guard(all.lock);
        if (const QImage* image = keptLocked(all, name, rgba, size)) return *image;
    }
    QImage image = drawn(name, color, size);
    Kept& all = kept();
    const std::lock_guard guard(all.lock);
    keepLocked(all, name, rgba, size, image);
    return image;
}

void Symbols::prepareDrawingAhead() {
    static auto* made = [] {
        auto* executor = new tessaline::SerialExecutor(QStringLiteral("symbols ahead"));  // never destroyed
        drawingAhead.store(executor);
        return executor;
    }();
    (void)made;
}

bool Symbols::isKept(const QString& name, const QColor& color, int size) {
    Kept& all = kept();
    const std::lock_guard guard(all.lock);
    return keptLocked(all, name, color.rgba(), size) != nullptr;
}

void Symbols::drawAhead(const QString& name, const QColor& color, int size) {
    tessaline::SerialExecutor* executor = drawingAhead.load();
    if (!executor || size <= 0 || name.isEmpty()) return;
    const QRgb rgba = color.rgba();
    Kept& all = kept();
    {
        const std::lock_guard guard(all.lock);
        if (keptLocked(all, name, rgba, size)) return;
        for (const Drawn& one : all.ahead)
            if (same(one, name, rgba, size)) return;
        all.ahead.push_back({name, rgba, size, {}});
    }
    executor->post([name, color, rgba, size] {
        const QImage image = drawn(name, color, size);
        Kept& all = kept();
        const std::lock_guard guard(all.lock);
        std::erase_if(all.ahead, [&](const Drawn& one) { return same(one, name, rgba, size); });
        keepLocked(all, name, rgba, size, image);
    });
}

}  // namespace tessaline
