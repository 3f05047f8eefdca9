#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace tessaline {

// Symbol names stay data (presets store them); here they become pictures: our own drawing when we
// have one, else the desktop icon theme's symbolic icon, else a visible stand-in.
class Symbols {
public:
    enum class Source { own, theme, fallback };

    // ":/TessalineUI/symbols/<name>.svg" when we draw the symbol ourselves.
    static QString ownFile(const QString& name);
    // The freedesktop icon name for a symbol we do not draw; empty when there is none.
    static QString freedesktopName(const QString& name);
    static Source sourceFor(const QString& name);
    // Lets theme lookups find symbolic icons on sessions whose theme has none; idempotent.
    static void ensureSymbolicIconTheme();
    // The symbol drawn in `color`, `size` pixels square.
    static QImage render(const QString& name, const QColor& color, int size);
};

}  // namespace tessaline
