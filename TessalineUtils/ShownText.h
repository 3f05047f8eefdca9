#pragma once

#include <QString>

namespace tessaline {

// Text handed to a view (Text, TextEdit, a list's row). Laying out one user-perceived character takes
// time that grows with the square of its marks: a letter followed by 100,000 combining marks holds the
// interface for seconds. Such a character is shown with its first `shownMarksLimit` marks (the bound
// of Unicode's stream-safe text format); every other text is handed back as it is, without a copy.
// What is stored is never cut: this is for showing only.
inline constexpr qsizetype shownMarksLimit = 30;
QString shownText(const QString& text);
// As above, for a place of bounded size (a title): at most `maxLength` code units of it, cut where a
// character ends (inside one only when that one character is longer) and marked with "…".
QString shownText(const QString& text, qsizetype maxLength);
// Where that cuts a text longer than `maxLength`: the length of the head kept (a whole text's length
// when it is no longer).
qsizetype shownHeadLength(QStringView text, qsizetype maxLength);
// True when `shownText` would cut something of `text`.
bool needsShownCut(const QString& text);

}  // namespace tessaline
