#include "TessalineUpdate/ReleaseNotesParser.h"

namespace tessaline {

namespace {

bool notesIsNewline(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0A || u == 0x0B || u == 0x0C || u == 0x0D || u == 0x85 || u == 0x2028 || u == 0x2029;
}

bool notesIsBlank(QChar c) {
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

QString notesTrim(const QString& s, bool alsoNewlines) {
    auto strip = [alsoNewlines](QChar c) { return notesIsBlank(c) || (alsoNewlines && notesIsNewline(c)); };
    qsizetype b = 0, e = s.size();
    while (b < e && strip(s[b])) ++b;
    while (e > b && strip(s[e - 1])) --e;
    return s.mid(b, e - b);
}

enum class NotesSection { important, features, improvements, fixes };

std::optional<NotesSection> notesHeading(const QString& trimmed) {
    static const std::pair<QLatin1String, NotesSection> headings[] = {
        {QLatin1String("## important"), NotesSection::important},
        {QLatin1String("## features"), NotesSection::features},
        {QLatin1String("## improvements"), NotesSection::improvements},
        {QLatin1String("## fixes"), NotesSection::fixes},
    };
    if (trimmed.size() < 8 || !trimmed.startsWith(QLatin1String("##"))) return std::nullopt;
    const QString lower = trimmed.toLower();
    for (const auto& [text, section] : headings)
        if (lower == text) return section;
    return std::nullopt;
}

std::optional<ReleaseNoteItem> notesItem(const QString& line) {
    const QString trimmed = notesTrim(line, false);
    QString body;
    if (trimmed.startsWith(QLatin1String("- ")) || trimmed.startsWith(QLatin1String("* ")))
        body = trimmed.mid(2);
    else if (!trimmed.isEmpty() && !trimmed.startsWith(QLatin1Char('#')))
        body = trimmed;
    else
        return std::nullopt;
    // The trailing tag as "^(.+?)\s*\[([^\]]+)\]\s*$" finds it, matched by hand: this runs for every
    // item on every redraw of the panel.
    qsizetype end = body.size();
    while (end > 0 && body[end - 1].isSpace()) --end;
    if (end >= 3 && body[end - 1] == QLatin1Char(']')) {
        const qsizetype close = end - 1;
        const qsizetype previousClose = body.lastIndexOf(QLatin1Char(']'), close - 1);
        // The lazy text takes the first "[" after any earlier "]", with at least one character before it.
        for (qsizetype open = std::max<qsizetype>(previousClose + 1, 1); open < close - 1; ++open)
            if (body[open] == QLatin1Char('['))
                return ReleaseNoteItem{notesTrim(body.left(open), true),
                                       notesTrim(body.mid(open + 1, close - open - 1), true)};
    }
    return ReleaseNoteItem{body, std::nullopt};
}

std::optional<QList<ReleaseNoteItem>> notesItems(const QList<QString>& lines) {
    QList<ReleaseNoteItem> items;
    for (const QString& line : lines)
        if (auto item = notesItem(line)) items << *item;
    if (items.isEmpty()) return std::nullopt;
    return items;
}

}  // namespace

ParsedReleaseNotes ReleaseNotesParser::parse(const QString& text) {
    QList<QString> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (notesIsNewline(text[i])) {
            lines << text.mid(start, i - start);
            start = i + 1;
        }
    }
    lines << text.mid(start);

    ParsedReleaseNotes result;
    std::optional<NotesSection> current;
    QList<QString> buffer, preamble;

    auto flush = [&] {
        if (!current) return;
        qsizetype last = -1;
        for (qsizetype i = buffer.size() - 1; i >= 0; --i)
            if (!notesTrim(buffer[i], false).isEmpty()) {
                last = i;
                break;
            }
        if (last < 0) return;
        const QList<QString> kept = buffer.mid(0, last + 1);
        switch (*current) {
            case NotesSection::important: {
                const QString joined = notesTrim(kept.join(QLatin1Char('\n')), true);
                result.important = joined.isEmpty() ? std::nullopt : std::optional<QString>(joined);
                break;
            }
            case NotesSection::features:
                result.features = notesItems(kept);
                break;
            case NotesSection::improvements:
                result.improvements = notesItems(kept);
                break;
            case NotesSection::fixes:
                result.fixes = notesItems(kept);
                break;
        }
    };

    for (const QString& line : lines) {
        const QString trimmed = notesTrim(line, false);
        if (auto heading = notesHeading(trimmed)) {
            flush();
            buffer.clear();
            current = heading;
            continue;
        }
        if (buffer.isEmpty() && trimmed.isEmpty()) continue;
        (current ? buffer : preamble) << line;
    }
    flush();
    if (result.isEmpty()) result.highlights = notesItems(preamble);
    return result;
}

}  // namespace tessaline
