#pragma once

#include <QString>
#include <vector>

namespace corvella::BriefText {

// The UTF-16 offsets of the user-perceived character boundaries of a text, 0 and its end included; the
// brief counts every limit and offset in such characters.
class Graphemes {
public:
    explicit Graphemes(const QString& text);
    qsizetype count() const { return qsizetype(bounds_.size()) - 1; }
    // Characters [from, to), both clamped to the text.
    QString slice(qsizetype from, qsizetype to) const;
    QString first(qsizetype n) const { return slice(0, n); }
    QString last(qsizetype n) const { return slice(count() - n, count()); }
    QString dropFirst(qsizetype n) const { return slice(n, count()); }

private:
    QString text_;
    std::vector<qsizetype> bounds_;
};

}  // namespace corvella::BriefText
