#pragma once

#include <QString>
#include <QStringView>
#include <utility>

namespace corvella {

// The words of `text` joined by single spaces, and how many there are; one pass, no word copies.
inline std::pair<QString, qsizetype> collapsedWhitespace(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype words = 0;
    bool inWord = false;
    for (QChar c : text) {
        if (c.isSpace()) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            if (words > 0) out += u' ';
            ++words;
            inWord = true;
        }
        out += c;
    }
    return {out, words};
}

// `text` without spaces and tabs at either end (line breaks stay).
inline QString trimmedSpacesAndTabs(const QString& text) {
    qsizetype first = 0, last = text.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (first < last && blank(text[first])) ++first;
    while (last > first && blank(text[last - 1])) --last;
    return text.mid(first, last - first);
}

}  // namespace corvella
