#include "Corvella/server/TextClipping.h"

#include <QTextBoundaryFinder>

namespace corvella {

QString clippedToUTF16Count(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype kept = 0;
    for (qsizetype next = finder.toNextBoundary(); next != -1 && next <= limit; next = finder.toNextBoundary())
        kept = next;
    return text.left(kept);
}

QString trailingGraphemes(const QString& text, qsizetype limit) {
    if (text.size() <= limit) return text;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype count = 0;
    qsizetype start = text.size();
    while (count < limit) {
        const qsizetype previous = finder.toPreviousBoundary();
        if (previous == -1) break;
        start = previous;
        ++count;
    }
    return text.mid(start);
}

}  // namespace corvella
