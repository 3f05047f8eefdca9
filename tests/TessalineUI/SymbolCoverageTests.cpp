#include "TessalineUI/Symbols.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <algorithm>

using tessaline::Symbols;

namespace {

// Our own drawing, never a desktop theme's icon: a theme may lack it or draw it in another style.
bool symbolCoverageResolves(const QString& name) {
    return Symbols::sourceFor(name) == Symbols::Source::own;
}

int symbolCoverageInk(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 32;
    return count;
}

struct SymbolUse {
    QString name;
    QString where;
};

// Every string literal a QML source gives a symbol: the `name` of a `Symbol { }`, and the values of the
// properties the shared controls take symbols through (ternaries and model arrays included).
QList<SymbolUse> symbolCoverageQmlUses(const QString& root) {
    static const QRegularExpression property(
        QStringLiteral(R"(\b(?:symbol|systemImage|symbolName)\s*:\s*([^,;}\n]*))"));
    static const QRegularExpression symbolItem(QStringLiteral(R"(\bSymbol\s*\{)"));
    static const QRegularExpression nameValue(QStringLiteral(R"(\bname\s*:\s*([^;}\n]*))"));
    static const QRegularExpression literal(QStringLiteral(R"re("([^"\\]*)")re"));
    static const QRegularExpression comment(QStringLiteral(R"re((^|\s)//[^\n]*)re"));

    QList<SymbolUse> uses;
    for (const QString& sub : QStringList{"Corvella", "TessalineUI", "TessalineVoice"}) {
        QDirIterator files(root + u'/' + sub, {QStringLiteral("*.qml")}, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) continue;
            QString text = QString::fromUtf8(file.readAll());
            text.replace(comment, QStringLiteral("\\1"));
            const QString where = QDir(root).relativeFilePath(path);
            auto collect = [&](const QString& expression) {
                for (const auto& m : literal.globalMatch(expression))
                    if (!m.captured(1).isEmpty()) uses.append({m.captured(1), where});
            };
            for (const auto& m : property.globalMatch(text)) collect(m.captured(1));
            for (const auto& m : symbolItem.globalMatch(text)) {
                qsizetype end = m.capturedEnd();
                for (int depth = 1; depth > 0 && end < text.size(); ++end)
                    depth += text[end] == u'{' ? 1 : text[end] == u'}' ? -1 : 0;
                const QString body = text.mid(m.capturedEnd(), end - m.capturedEnd());
                if (const auto n = nameValue.match(body); n.hasMatch()) collect(n.captured(1));
            }
        }
    }
    return uses;
}

}  // namespace

// The names the C++ models hand to views (they are data: routes, settings pages, presets, note kinds).
TEST(SymbolCoverage, EveryNameTheModelsHandOutHasAPicture) {
    const QStringList names = {
        // Library sidebar routes, note marks and the notes page's empty state
        "rectangle.stack", "person.2.wave.2", "waveform", "text.alignleft", "bookmark", "wind", "square.stack.3d.up",
        "lightbulb", "arrow.right.circle", "person.crop.circle.badge.clock", "moon.zzz", "checkmark.circle",
        "magnifyingglass",
        // Settings pages
        "mic.fill", "keyboard.fill", "globe", "character.book.closed.fill", "clock.fill", "sparkles", "textformat",
        "record.circle", "calendar", "note.text", "archivebox", "square.and.arrow.down", "person.crop.circle.fill",
        "gearshape.fill", "chart.bar.fill", "info.circle.fill", "sun.max.fill", "checklist",
        // Style categories
        "bubble.left.and.bubble.right.fill", "person.2.fill", "envelope.fill", "square.grid.2x2.fill",
        // Notes in search, archive and pending transcriptions
        "mic", "photo", "doc", "link", "film",
        // Voice settings
        "hand.rays.fill", "hand.tap.fill", "text.cursor", "doc.on.clipboard", "doc.on.clipboard.fill",
        "speaker.slash.fill", "speaker.wave.1.fill", "speaker.wave.2.fill",
        // Indicator placement, material and notices
        "character.cursor.ibeam", "arrow.up.to.line", "arrow.down.to.line", "rectangle.topthird.inset.filled",
        "square.on.square.intersection.dashed", "square.fill", "checkmark.circle.fill", "exclamationmark.triangle.fill",
        // Built-in presets
        "checkmark.seal", "scissors", "briefcase", "bubble.left.and.bubble.right", "envelope",
        "chevron.left.forwardslash.chevron.right", "list.bullet", "person.2",
        // Modifier key caps
        "option", "shift", "control", "command",
        // Reader tabs and formatting commands
        "text.quote", "square.and.pencil", "wand.and.sparkles", "textformat.size.larger", "textformat.size",
        "textformat.size.smaller", "bold", "italic",
        // Suggested questions of the Ask pane
        "arrow.turn.down.right", "quote.bubble",
        // Where notes are kept
        "internaldrive.fill", "icloud.fill",
        // Creation rows, one per kind of piece
        "envelope.fill", "bubble.left.fill", "list.number", "person.crop.square.fill", "newspaper.fill",
        "list.bullet.indent", "doc.text.fill"};
    for (const QString& name : names) EXPECT_TRUE(symbolCoverageResolves(name)) << name.toStdString();
}

// A new view that names a symbol nobody drew fails here instead of showing a "?" box.
TEST(SymbolCoverage, EverySymbolNamedInQmlHasAPicture) {
    const QList<SymbolUse> uses = symbolCoverageQmlUses(QStringLiteral(CORVELLA_SOURCE_DIR));
    const auto found = [&](const char* name, const char* file) {
        return std::ranges::any_of(uses, [&](const SymbolUse& u) { return u.name == name && u.where.endsWith(file); });
    };
    // The scan itself must see the shapes it is meant for: a one-line item, a multi-line one, a ternary,
    // a model array, and a control's property.
    EXPECT_TRUE(found("square.and.pencil", "WritePill.qml"));
    EXPECT_TRUE(found("chevron.up.chevron.down", "ShortcutPicker.qml"));
    EXPECT_TRUE(found("pause.fill", "PauseRecordingButton.qml"));
    EXPECT_TRUE(found("square.grid.2x2", "LibraryLayoutToggle.qml"));
    EXPECT_TRUE(found("speaker.slash.fill", "DictationPane.qml"));
    EXPECT_TRUE(found("hourglass", "PanePlaceholder.qml"));
    for (const SymbolUse& use : uses)
        EXPECT_TRUE(symbolCoverageResolves(use.name)) << use.name.toStdString() << " in " << use.where.toStdString();
}

TEST(SymbolCoverage, OwnDrawingsAreValidAndInkTheirSquare) {
    QDirIterator files(QStringLiteral(":/TessalineUI/symbols"), {QStringLiteral("*.svg")}, QDir::Files);
    bool any = false;
    while (files.hasNext()) {
        const QString path = files.next();
        const QString name = QFileInfo(path).completeBaseName();
        any = true;
        QSvgRenderer svg(path);
        EXPECT_TRUE(svg.isValid()) << name.toStdString();
        EXPECT_EQ(svg.viewBoxF(), QRectF(0, 0, 24, 24)) << name.toStdString();
        // At the smallest size views use, a drawing still has visible coverage.
        EXPECT_GT(symbolCoverageInk(Symbols::render(name, Qt::black, 12)), 8) << name.toStdString();
    }
    EXPECT_TRUE(any);
}

// Names that once came from the desktop's icon theme draw the same on a bare session as anywhere.
TEST(SymbolCoverage, FormerThemeNamesAreOurOwnDrawings) {
    for (const char* name : {"trash.fill", "star", "star.fill", "folder", "folder.fill", "pencil", "keyboard", "person",
                             "bell", "lock", "square.and.arrow.up", "clock", "questionmark.circle"}) {
        EXPECT_EQ(Symbols::sourceFor(name), Symbols::Source::own) << name;
        EXPECT_GT(symbolCoverageInk(Symbols::render(name, Qt::black, 16)), 8) << name;
    }
}
