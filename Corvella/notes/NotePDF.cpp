#include "Corvella/notes/NoteExport.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QFontDatabase>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace corvella::NotePDF {

namespace {

constexpr double pageWidth = 595, pageHeight = 842, margin = 56;
constexpr double frameWidth = pageWidth - 2 * margin, frameHeight = pageHeight - 2 * margin;

QFont uiFont(double size, bool emphasized) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (font.family().isEmpty()) font = QFont(QStringLiteral("Helvetica"));
    font.setPointSizeF(size);
    font.setBold(emphasized);
    return font;
}

struct Style {
    double size;
    bool emphasized;
    double before, after, otherLinesIndent, lineHeight;
    bool grey;
};

void append(QTextCursor& cursor, bool first, const QString& text, const Style& s) {
    QTextBlockFormat block;
    block.setTopMargin(s.before);
    block.setBottomMargin(s.after);
    block.setLeftMargin(s.otherLinesIndent);
    block.setTextIndent(-s.otherLinesIndent);
    block.setLineHeight(s.lineHeight * 100, QTextBlockFormat::ProportionalHeight);
    QTextCharFormat chars;
    chars.setFont(uiFont(s.size, s.emphasized));
    if (s.grey) chars.setForeground(QColor::fromRgbF(0.42f, 0.42f, 0.42f, 1.0f));
    if (first) {
        cursor.setBlockFormat(block);
        cursor.setBlockCharFormat(chars);
    } else {
        cursor.insertBlock(block, chars);
    }
    cursor.insertText(text, chars);
}

}  // namespace

QByteArray render(const QString& title, const QString& subtitle, const QList<Block>& blocks) {
    QByteArray data;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::WriteOnly)) return {};
    QPdfWriter writer(&buffer);
    writer.setResolution(72);  // one unit is one point
    writer.setPageSize(QPageSize(QSizeF(pageWidth, pageHeight), QPageSize::Point, QString(), QPageSize::ExactMatch));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);

    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&writer);
    doc.setDocumentMargin(0);
    doc.setPageSize(QSizeF(frameWidth, frameHeight));
    QTextCursor cursor(&doc);
    append(cursor, true, title, {28, true, 0, 4, 0, 1.15, false});
    if (!subtitle.isEmpty()) append(cursor, false, subtitle, {11, false, 0, 22, 0, 1.25, true});
    for (const Block& b : blocks) {
        switch (b.kind) {
            case Block::Kind::heading:
                append(cursor, false, b.text, {15, true, 16, 6, 0, 1.25, false});
                break;
            case Block::Kind::paragraph:
                append(cursor, false, b.text, {11, false, 0, 9, 0, 1.4, false});
                break;
            case Block::Kind::bullet:
                append(cursor, false, QStringLiteral("\u2022\t") + b.text, {11, false, 0, 5, 16, 1.4, false});
                break;
            case Block::Kind::caption:
                append(cursor, false, b.text, {9, false, 0, 2, 0, 1.25, true});
                break;
        }
    }

    QPainter painter;
    if (!painter.begin(&writer)) return {};
    const int pages = std::max(1, doc.pageCount());
    for (int page = 0; page < pages; ++page) {
        if (page > 0) writer.newPage();
        painter.save();
        painter.translate(margin, margin - page * frameHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * frameHeight, frameWidth, frameHeight);
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.end();
    buffer.close();
    return data;
}

}  // namespace corvella::NotePDF
