#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace tessaline {

// Symbol names stay data (presets store them); here they become pictures: always our own drawing, so
// they look the same on every desktop theme; a name nobody drew shows a visible stand-in.
class Symbols {
public:
    enum class Source { own, fallback };

    // ":/TessalineUI/symbols/<name>.svg" when we draw the symbol ourselves.
    static QString ownFile(const QString& name);
    static Source sourceFor(const QString& name);
    // Lets icon theme lookups (file type icons) find symbolic icons on bare sessions; idempotent.
    static void ensureSymbolicIconTheme();
    // The symbol drawn in `color`, `size` pixels square.
    static QImage render(const QString& name, const QColor& color, int size);
    // Draws it on a thread of its own and keeps it, so that a view being built paints it at its first
    // frame without parsing a file then. Nothing if it is kept or on its way already, or before
    // `prepareDrawingAhead`.
    static void drawAhead(const QString& name, const QColor& color, int size);
    // Makes the thread that draws ahead, at a moment when making a thread waits for nothing.
    static void prepareDrawingAhead();
    static bool isKept(const QString& name, const QColor& color, int size);
};

}  // namespace tessaline
