#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace corvella {

// The pieces of `text` between whitespace characters, empty pieces dropped.
inline QStringList whitespaceWords(QStringView text) {
    QStringList words;
    qsizetype start = -1;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || text[i].isSpace();
        if (space && start >= 0) {
            words << text.mid(start, i - start).toString();
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return words;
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
