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

// What `shownText` makes of a text that changes a part at a time (a body typed in): a change is judged by
// the part it replaced and the marks running into it, not by the whole text, while nothing needs a cut.
class ShownTextKeeper {
public:
    // What is shown of `text`; kept for the next change of it.
    const QString& shown(const QString& text);
    // `after` is `before` with its code units [from, before.size() - tail) replaced. When `before` is the
    // text last shown, what is shown of `after` is made from the change; else it is left for `shown`.
    void changed(const QString& before, const QString& after, qsizetype from, qsizetype tail);

private:
    bool holds(const QString& text) const;
    QString of_, shown_;
};

// How many code units this thread's looks for runs of marks have read: what showing a change costs.
qsizetype shownTextScanned();

}  // namespace tessaline
