#include "Corvella/shell/NoticeLayout.h"

#include <QStringList>

namespace corvella {

QString shortenToWidth(const QString& text, qreal width, const TextWidth& measure) {
    const QString kEllipsis = QStringLiteral("\u2026");
    QString shortened = text.trimmed();
    while (measure(shortened + kEllipsis) > width && !shortened.isEmpty()) shortened.chop(1);
    return shortened.trimmed() + kEllipsis;
}

std::optional<QString> layoutNotice(const QString& title, qreal width, const TextWidth& measure) {
    const QStringList words = title.split(u' ', Qt::SkipEmptyParts);
    QStringList lines;
    qsizetype next = 0;
    while (lines.size() < 2 && next < words.size()) {
        QString line = words[next++];
        while (next < words.size() && measure(line + u' ' + words[next]) <= width) line += u' ' + words[next++];
        lines << line;
    }
    if (next < words.size() && !lines.isEmpty()) lines.last() = shortenToWidth(lines.last(), width, measure);
    for (QString& line : lines)
        if (measure(line) > width) line = shortenToWidth(line, width, measure);
    if (lines.size() == 1 && lines.first() == title) return std::nullopt;
    return lines.join(u'\n');
}

}  // namespace corvella
