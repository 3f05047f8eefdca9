#include "Corvella/window/NoteCardHeight.h"

#include <QFont>
#include <QTextLayout>

#include <algorithm>
#include <optional>

namespace corvella {

namespace {

// NoteCard.qml's sizes: the text column's padding and spacing, the picture band, the symbols.
constexpr double padding = 16;
constexpr double columnSpacing = 8;
constexpr double bandHeight = 120;
constexpr double rowSpacing = 4;
constexpr double fileRowReserve = 60;
// The width a line that does not wrap is laid out in.
constexpr double unbounded = 1e6;

QFont cardFont(int pixels, QFont::Weight weight = QFont::Normal) {
    QFont font;
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

struct Laid {
    double width = 0;
    double height = 0;
};

// `text` as a Text item lays it out: wrapped at `width` (none: one line) to at most `maxLines` lines,
// the last one elided; an empty text is as tall as one line.
Laid layOut(const QString& text, const QFont& font, std::optional<double> width = std::nullopt, int maxLines = 1,
            QTextOption::WrapMode wrap = QTextOption::WrapAtWordBoundaryOrAnywhere) {
    // As Text does with plain text: a line break is a line of its own.
    QString laidText = text;
    laidText.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidText, font);
    QTextOption option;
    option.setWrapMode(width ? wrap : QTextOption::NoWrap);
    option.setUseDesignMetrics(true);
    layout.setTextOption(option);
    Laid laid;
    layout.beginLayout();
    for (int lines = 0; lines < maxLines; ++lines) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width ? std::max(0.0, *width) : unbounded);
        laid.height += line.height();
        laid.width = std::max(laid.width, line.naturalTextWidth());
    }
    layout.endLayout();
    return laid;
}

// A Row of a symbol and texts: as tall as the tallest.
double rowHeight(double symbol, const QList<Laid>& texts) {
    double height = symbol;
    for (const Laid& text : texts) height = std::max(height, text.height);
    return height;
}

// Every part of a card that `noteCardHeight` reads.
size_t inputsOf(const QVariantMap& card) {
    static const char* const keys[] = {"isPhotoOnly", "pictures",    "showsTitle", "displayTitle",
                                       "titleLines",  "snippet",     "snippetLines", "showsTranscribing",
                                       "linkDomain",  "files",       "dateText",   "markTag",
                                       "markLength",  "spaceName"};
    size_t seed = 0;
    for (const char* key : keys) {
        const QVariant value = card.value(QLatin1String(key));
        if (value.typeId() == QMetaType::QVariantList) {
            for (const QVariant& file : value.toList()) {
                const QVariantMap row = file.toMap();
                seed = qHashMulti(seed, row.value(u"name"_qs).toString(), row.value(u"size"_qs).toString());
            }
        } else if (value.typeId() == QMetaType::QStringList) {
            seed = qHashMulti(seed, value.toStringList().size());
        } else {
            seed = qHashMulti(seed, value.toString());
        }
    }
    return seed;
}

}  // namespace

double NoteCardHeights::of(const QString& key, const QVariantMap& card, double width) {
    const size_t inputs = inputsOf(card);
    if (const auto kept = kept_.constFind(key);
        kept != kept_.cend() && kept->inputs == inputs && kept->width == width)
        return kept->height;
    const double height = noteCardHeight(card, width);
    kept_.insert(key, {inputs, width, height});
    return height;
}

double noteCardHeight(const QVariantMap& card, double width) {
    static const QFont title = cardFont(15, QFont::DemiBold);
    static const QFont snippet = cardFont(13);
    static const QFont small = cardFont(11, QFont::Medium);
    const auto text = [&](const char* key) { return card.value(QLatin1String(key)).toString(); };
    const auto lines = [&](const char* key, int otherwise) {
        const int n = card.value(QLatin1String(key)).toInt();
        return n > 0 ? n : otherwise;
    };

    const bool photoOnly = card.value(u"isPhotoOnly"_qs).toBool();
    const double band = card.value(u"pictures"_qs).toStringList().isEmpty() ? 0 : bandHeight;
    if (photoOnly) return band;

    const double inner = width - 2 * padding;
    QList<double> parts;
    if (card.value(u"showsTitle"_qs).toBool())
        parts << layOut(text("displayTitle"), title, inner, lines("titleLines", 2)).height;
    if (const QString s = text("snippet"); !s.isEmpty())
        parts << layOut(s, snippet, inner, lines("snippetLines", 3)).height;
    if (card.value(u"showsTranscribing"_qs).toBool()) parts << rowHeight(13, {layOut(u"Transcribing…"_qs, snippet)});
    if (const QString domain = text("linkDomain"); !domain.isEmpty()) parts << rowHeight(11, {layOut(domain, small)});
    for (const QVariant& file : card.value(u"files"_qs).toList()) {
        const QVariantMap row = file.toMap();
        parts << rowHeight(11, {layOut(row.value(u"name"_qs).toString(), small, inner - fileRowReserve, 2,
                                       QTextOption::WrapAnywhere),
                                layOut(row.value(u"size"_qs).toString(), small)});
    }
    // The date, and the mark beside it when both fit on one line, else under it.
    const Laid date = layOut(text("dateText"), small);
    const Laid tag = layOut(text("markTag"), small), length = layOut(text("markLength"), small);
    const double markWidth = 11 + rowSpacing + tag.width + rowSpacing + length.width;
    const double markHeight = rowHeight(11, {tag, length});
    parts << (date.width + markWidth + 8 <= inner ? std::max(date.height, markHeight)
                                                  : date.height + rowSpacing + markHeight);
    if (const QString space = text("spaceName"); !space.isEmpty()) parts << layOut(space, small).height + 8;

    double column = columnSpacing * double(parts.size() - 1);
    for (double part : parts) column += part;
    return band + column + 2 * padding;
}

}  // namespace corvella
