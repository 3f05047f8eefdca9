#include "Corvella/reader/NoteMarkdown.h"

#include <QColor>
#include <QHash>
#include <QCoreApplication>
#include <QUrl>
#include <algorithm>
#include <vector>

namespace corvella::NoteMarkdown {

namespace {

struct MarkdownRun {
    QString text;
    bool bold = false;
    bool italic = false;
    bool code = false;
    QString href;
};

struct MarkdownStyle {
    bool bold = false;
    bool italic = false;
};

void appendMarkdownRun(std::vector<MarkdownRun>& runs, const QString& text, MarkdownStyle style, bool code = false,
                       const QString& href = {}) {
    if (text.isEmpty()) return;
    if (!runs.empty()) {
        MarkdownRun& last = runs.back();
        if (last.bold == style.bold && last.italic == style.italic && last.code == code && last.href == href) {
            last.text += text;
            return;
        }
    }
    runs.push_back({text, style.bold, style.italic, code, href});
}

// The end of each "[...]" of `s` by where it starts, allowing nested brackets; an unclosed one has none.
// Found in one pass: a long text with many stray brackets is not searched to its end for each.
QHash<qsizetype, qsizetype> closingMarkdownBrackets(const QString& s) {
    QHash<qsizetype, qsizetype> out;
    std::vector<qsizetype> open;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == u'[') open.push_back(i);
        if (s[i] == u']' && !open.empty()) {
            out.insert(open.back(), i);
            open.pop_back();
        }
    }
    return out;
}

// The closing delimiter of an emphasis opened before `from`; -1 when there is none.
qsizetype closingMarkdownDelimiter(const QString& s, qsizetype from, const QString& delimiter) {
    for (qsizetype i = from; i + delimiter.size() <= s.size(); ++i) {
        if (s[i] == u'\\') {
            ++i;
            continue;
        }
        if (s[i] == u'`') {
            const qsizetype end = s.indexOf(u'`', i + 1);
            if (end > 0) i = end;
            continue;
        }
        if (QStringView(s).mid(i, delimiter.size()) != delimiter) continue;
        if (i == from) continue;           // empty emphasis is literal
        if (s[i - 1].isSpace()) continue;  // closers follow text
        if (delimiter.size() == 1 && i + 1 < s.size() && s[i + 1] == delimiter[0]) {
            ++i;  // part of a double delimiter
            continue;
        }
        return i;
    }
    return -1;
}

bool isMarkdownSpecial(QChar c) {
    return c == u'\\' || c == u'`' || c == u'!' || c == u'[' || c == u'*' || c == u'_';
}

// Where the rendered characters come from in the text, as stretches of consecutive characters; none
// kept when `spans` is null. Characters are added in the order they are rendered.
struct Origins {
    std::vector<InlineText::Origin>* spans = nullptr;
    qsizetype rendered = 0;
    void add(qsizetype source, qsizetype count) {
        if (!spans || count == 0) return;
        if (spans->empty() || spans->back().source + (rendered - spans->back().rendered) != source)
            spans->push_back({rendered, source});
        rendered += count;
    }
};

void parseMarkdownInline(const QString& s, qsizetype base, MarkdownStyle style, std::vector<MarkdownRun>& runs,
                         Origins& origins) {
    QString plain;
    auto flush = [&] {
        appendMarkdownRun(runs, plain, style);
        plain.clear();
    };
    auto keep = [&](QStringView text, qsizetype from) {
        plain += text;
        origins.add(base + from, text.size());
    };
    // Where an emphasis of each kind ("*", "**", "_", "__") was found not to close: none opened later
    // closes either, so a long text with many stray markers is not searched to its end for each one.
    qsizetype unclosedFrom[4] = {s.size(), s.size(), s.size(), s.size()};
    std::optional<QHash<qsizetype, qsizetype>> brackets;
    qsizetype i = 0;
    while (i < s.size()) {
        const QChar c = s[i];
        if (c == u'\\' && i + 1 < s.size() && s[i + 1].isPunct()) {
            keep(QStringView(s).sliced(i + 1, 1), i + 1);
            i += 2;
            continue;
        }
        if (c == u'`') {
            const qsizetype end = s.indexOf(u'`', i + 1);
            if (end > i + 1) {
                flush();
                appendMarkdownRun(runs, s.mid(i + 1, end - i - 1), style, true);
                origins.add(base + i + 1, end - i - 1);
                i = end + 1;
                continue;
            }
        }
        const bool image = c == u'!' && i + 1 < s.size() && s[i + 1] == u'[';
        if (c == u'[' || image) {
            const qsizetype open = image ? i + 1 : i;
            if (!brackets) brackets = closingMarkdownBrackets(s);
            const qsizetype close = brackets->value(open, -1);
            if (close > 0 && close + 1 < s.size() && s[close + 1] == u'(') {
                const qsizetype end = s.indexOf(u')', close + 2);
                if (end > 0) {
                    flush();
                    const QString label = s.mid(open + 1, close - open - 1);
                    QString address = s.mid(close + 2, end - close - 2).trimmed();
                    if (const qsizetype space = address.indexOf(u' '); space > 0) address.truncate(space);
                    if (image) {
                        // Nothing is fetched: the picture shows as its description.
                        parseMarkdownInline(label, base + open + 1, style, runs, origins);
                    } else if (isOpenableLink(address)) {
                        std::vector<MarkdownRun> inner;
                        parseMarkdownInline(label, base + open + 1, style, inner, origins);
                        for (MarkdownRun& run : inner) run.href = address;
                        for (MarkdownRun& run : inner)
                            appendMarkdownRun(runs, run.text, {run.bold, run.italic}, run.code, run.href);
                    } else {
                        parseMarkdownInline(label, base + open + 1, style, runs, origins);
                    }
                    i = end + 1;
                    continue;
                }
            }
        }
        if (c == u'*' || c == u'_') {
            const bool isDouble = i + 1 < s.size() && s[i + 1] == c;
            const QString delimiter = isDouble ? QString(2, c) : QString(c);
            const qsizetype start = i + delimiter.size();
            qsizetype& unclosed = unclosedFrom[(c == u'_' ? 2 : 0) + (isDouble ? 1 : 0)];
            if (start < s.size() && !s[start].isSpace() && start < unclosed) {
                const qsizetype close = closingMarkdownDelimiter(s, start, delimiter);
                if (close > 0) {
                    flush();
                    MarkdownStyle inner = style;
                    (isDouble ? inner.bold : inner.italic) = true;
                    parseMarkdownInline(s.mid(start, close - start), base + start, inner, runs, origins);
                    i = close + delimiter.size();
                    continue;
                }
                unclosed = start;
            }
            keep(delimiter, i);
            i += delimiter.size();
            continue;
        }
        // Up to the next character that may start something, as it is.
        qsizetype next = i + 1;
        while (next < s.size() && !isMarkdownSpecial(s[next])) ++next;
        keep(QStringView(s).sliced(i, next - i), i);
        i = next;
    }
    flush();
}

std::vector<MarkdownRun> markdownRuns(const QString& text, std::vector<InlineText::Origin>* origins = nullptr) {
    std::vector<MarkdownRun> runs;
    Origins trace{origins};
    parseMarkdownInline(text, 0, {}, runs, trace);
    return runs;
}

QString escapedMarkdownText(const QString& text) {
    QString out = text.toHtmlEscaped();
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

}  // namespace

QList<Command> allCommands() {
    return {Command::text,       Command::heading1, Command::heading2, Command::heading3,
            Command::bulletList, Command::bold,     Command::italic};
}

QString toString(Command command) {
    switch (command) {
        case Command::text:
            return QStringLiteral("text");
        case Command::heading1:
            return QStringLiteral("heading1");
        case Command::heading2:
            return QStringLiteral("heading2");
        case Command::heading3:
            return QStringLiteral("heading3");
        case Command::bulletList:
            return QStringLiteral("bulletList");
        case Command::bold:
            return QStringLiteral("bold");
        case Command::italic:
            return QStringLiteral("italic");
    }
    return {};
}

std::optional<Command> commandFromString(const QString& raw) {
    for (Command command : allCommands())
        if (toString(command) == raw) return command;
    return std::nullopt;
}

QString title(Command command) {
    switch (command) {
        case Command::text:
            return QCoreApplication::translate("NoteMarkdown", "Text");
        case Command::heading1:
            return QCoreApplication::translate("NoteMarkdown", "Heading 1");
        case Command::heading2:
            return QCoreApplication::translate("NoteMarkdown", "Heading 2");
        case Command::heading3:
            return QCoreApplication::translate("NoteMarkdown", "Heading 3");
        case Command::bulletList:
            return QCoreApplication::translate("NoteMarkdown", "Bullet list");
        case Command::bold:
            return QCoreApplication::translate("NoteMarkdown", "Bold");
        case Command::italic:
            return QCoreApplication::translate("NoteMarkdown", "Italic");
    }
    return {};
}

QString symbol(Command command) {
    switch (command) {
        case Command::text:
            return QStringLiteral("textformat");
        case Command::heading1:
            return QStringLiteral("textformat.size.larger");
        case Command::heading2:
            return QStringLiteral("textformat.size");
        case Command::heading3:
            return QStringLiteral("textformat.size.smaller");
        case Command::bulletList:
            return QStringLiteral("list.bullet");
        case Command::bold:
            return QStringLiteral("bold");
        case Command::italic:
            return QStringLiteral("italic");
    }
    return {};
}

Edit apply(Command command, const QString& text, qsizetype location, qsizetype length) {
    const qsizetype n = text.size();
    location = std::max<qsizetype>(location, 0);
    length = std::max<qsizetype>(length, 0);
    // Clip to the text; an empty overlap works at a caret.
    qsizetype start = std::min(location, n);
    qsizetype end = std::min(location + length, n);
    if (end <= start) {
        start = location <= n ? location : 0;
        end = start;
    }

    if (command == Command::bold || command == Command::italic) {
        const QString marker = command == Command::bold ? QStringLiteral("**") : QStringLiteral("*");
        const QString replacement = marker + text.mid(start, end - start) + marker;
        QString out = text;
        out.replace(start, end - start, replacement);
        const qsizetype caret = start + (end > start ? replacement.size() : marker.size());
        return {out, caret};
    }

    const qsizetype lineStart = start > 0 ? text.lastIndexOf(u'\n', start - 1) + 1 : 0;
    const qsizetype lastChar = end > start ? end - 1 : start;
    const qsizetype terminator = lastChar < n ? text.indexOf(u'\n', lastChar) : -1;
    const qsizetype lineEnd = terminator >= 0 ? terminator + 1 : n;
    QString lines = text.mid(lineStart, lineEnd - lineStart);
    const bool hadBreak = lines.endsWith(u'\n');
    if (hadBreak) lines.chop(1);

    QString prefix;
    switch (command) {
        case Command::heading1:
            prefix = QStringLiteral("# ");
            break;
        case Command::heading2:
            prefix = QStringLiteral("## ");
            break;
        case Command::heading3:
            prefix = QStringLiteral("### ");
            break;
        case Command::bulletList:
            prefix = QStringLiteral("- ");
            break;
        default:
            break;
    }
    static const QStringList markers = {u"### "_qs, u"## "_qs, u"# "_qs, u"- "_qs, u"* "_qs};
    QStringList rewritten;
    for (QString line : lines.split(u'\n')) {
        for (const QString& marker : markers) {
            if (line.startsWith(marker)) {
                line.remove(0, marker.size());
                break;
            }
        }
        rewritten << prefix + line;
    }
    const QString joined = rewritten.join(u'\n');
    QString out = text;
    out.replace(lineStart, lineEnd - lineStart, joined + (hadBreak ? QStringLiteral("\n") : QString()));
    return {out, lineStart + joined.size()};
}

bool isSlashLine(const QString& text, qsizetype caret) {
    if (text.isEmpty()) return false;
    auto isBreak = [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); };
    qsizetype at = std::min(text.size() - 1, std::max<qsizetype>(caret - 1, 0));
    // The LF of a CRLF ends the line before it, as the CR does.
    if (at > 0 && text[at] == u'\n' && text[at - 1] == u'\r') --at;
    qsizetype start = at;
    while (start > 0 && !isBreak(text[start - 1])) --start;
    qsizetype end = start;
    while (end < text.size() && !isBreak(text[end])) ++end;
    return QStringView(text).sliced(start, end - start) == u"/";
}

std::optional<Edit> removeTypedSlash(const QString& text, qsizetype caret) {
    const qsizetype p = std::clamp<qsizetype>(caret, 0, text.size());
    if (p < 1 || text[p - 1] != u'/') return std::nullopt;
    return Edit{QString(text).remove(p - 1, 1), p - 1};
}

QList<Block> blocks(const QString& source, QList<qsizetype>* starts) {
    QList<Block> out;
    if (source.isEmpty()) return out;
    QStringList pending;
    qsizetype pendingStart = 0;
    auto add = [&](Block block, qsizetype start) {
        out.append(std::move(block));
        if (starts) starts->append(start);
    };
    auto flush = [&] {
        if (pending.isEmpty()) return;
        add(Block{Block::Kind::paragraph, 0, pending.join(u'\n')}, pendingStart);
        pending.clear();
    };
    auto isBlank = [](QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; };
    qsizetype lineStart = 0;
    for (const QString& line : source.split(u'\n')) {
        const qsizetype at = lineStart;
        lineStart += line.size() + 1;
        qsizetype a = 0;
        qsizetype b = line.size();
        while (a < b && isBlank(line[a])) ++a;
        while (b > a && isBlank(line[b - 1])) --b;
        const QString trimmed = line.mid(a, b - a);
        if (trimmed.isEmpty()) {
            flush();
            continue;
        }
        int level = 0;
        for (int l = 1; l <= 3; ++l) {
            if (trimmed.startsWith(QString(l, u'#') + u' ')) {
                level = l;
                break;
            }
        }
        if (level > 0) {
            flush();
            add(Block{Block::Kind::heading, level, trimmed.mid(level + 1)}, at + a + level + 1);
        } else if (trimmed.startsWith(u"- ") || trimmed.startsWith(u"* ")) {
            flush();
            add(Block{Block::Kind::bullet, 0, trimmed.mid(2)}, at + a + 2);
        } else {
            if (pending.isEmpty()) pendingStart = at;
            pending << line;
        }
    }
    flush();
    return out;
}

QString renderedText(const QString& text) {
    QString out;
    for (const MarkdownRun& run : markdownRuns(text)) out += run.text;
    return out;
}

InlineText::InlineText(const QString& text, const QStringList& highlights) {
    std::vector<MarkdownRun> runs = markdownRuns(text, &origins_);
    for (MarkdownRun& run : runs) {
        rendered_ += run.text;
        runs_.push_back({rendered_.size(), run.bold, run.italic, run.code, std::move(run.href)});
    }
    marked_.assign(size_t(rendered_.size()), false);
    for (const QString& passage : highlights) {
        if (passage.isEmpty()) continue;
        for (qsizetype at = rendered_.indexOf(passage); at >= 0; at = rendered_.indexOf(passage, at + passage.size()))
            for (qsizetype k = at; k < at + passage.size(); ++k) marked_[size_t(k)] = true;
    }
}

qsizetype InlineText::renderedAt(qsizetype source) const {
    // The stretch holding `source`, or the first after it.
    const auto after = std::upper_bound(origins_.begin(), origins_.end(), source,
                                        [](qsizetype at, const Origin& o) { return at < o.source; });
    if (after == origins_.begin()) return 0;
    const Origin& in = *std::prev(after);
    const qsizetype end = after == origins_.end() ? rendered_.size() : after->rendered;
    return std::min(in.rendered + (source - in.source), end);
}

QString InlineText::html(qsizetype from, qsizetype to, const QString& tint) const {
    // The rendered characters that come from text[from, to): origins only grow along the text.
    const qsizetype begin = renderedAt(from), end = renderedAt(to);
    const QColor colour = QColor::fromString(tint);
    const QString background = colour.isValid() ? colour.name(QColor::HexArgb) : QStringLiteral("#38236ade");

    QString html = QStringLiteral("<span style=\"white-space:pre-wrap\">");
    qsizetype runStart = 0;
    for (const Run& run : runs_) {
        const qsizetype a = std::max(runStart, begin), b = std::min(run.end, end);
        runStart = run.end;
        if (a >= b) continue;
        // A run cut by the part's edge opens and closes within the part again.
        QString open;
        QString close;
        if (!run.href.isEmpty()) {
            open += u"<a href=\""_qs + run.href.toHtmlEscaped() + u"\">"_qs;
            close.prepend(u"</a>"_qs);
        }
        if (run.bold) {
            open += u"<b>"_qs;
            close.prepend(u"</b>"_qs);
        }
        if (run.italic) {
            open += u"<i>"_qs;
            close.prepend(u"</i>"_qs);
        }
        if (run.code) {
            open += u"<code>"_qs;
            close.prepend(u"</code>"_qs);
        }
        html += open;
        qsizetype k = a;
        while (k < b) {
            const bool on = marked_[size_t(k)];
            qsizetype e = k;
            while (e < b && marked_[size_t(e)] == on) ++e;
            const QString piece = escapedMarkdownText(rendered_.mid(k, e - k));
            html += on ? u"<span style=\"background-color:"_qs + background + u"\">"_qs + piece + u"</span>"_qs : piece;
            k = e;
        }
        html += close;
    }
    html += u"</span>"_qs;
    return html;
}

QString inlineHtml(const QString& text, const QStringList& highlights, const QString& tint) {
    return InlineText(text, highlights).html(0, text.size(), tint);
}

bool isOpenableLink(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid()) return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto") return !url.path().isEmpty();
    return (scheme == u"http" || scheme == u"https") && !url.host().isEmpty();
}

}  // namespace corvella::NoteMarkdown
