#include "Corvella/brief/BriefText.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace corvella::BriefText {

Graphemes::Graphemes(const QString& text) : text_(text) {
    bounds_.reserve(std::size_t(text.size()) + 1);
    bounds_.push_back(0);
    bool simple = true;
    for (const QChar c : text)
        if (c.isSurrogate() || c.isMark() || c == u'\r' || c.unicode() >= 0x1100) {
            simple = false;
            break;
        }
    if (simple) {
        for (qsizetype i = 1; i <= text.size(); ++i) bounds_.push_back(i);
        return;
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
        if (at > 0) bounds_.push_back(at);
}

QString Graphemes::slice(qsizetype from, qsizetype to) const {
    const qsizetype n = count();
    from = std::clamp<qsizetype>(from, 0, n);
    to = std::clamp<qsizetype>(to, from, n);
    return text_.mid(bounds_[std::size_t(from)], bounds_[std::size_t(to)] - bounds_[std::size_t(from)]);
}

}  // namespace corvella::BriefText
