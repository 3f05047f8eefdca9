#include "Corvella/quickcapture/HTMLText.h"

#include "Corvella/notes/NoteSource.h"
#include "Corvella/quickcapture/TextPieces.h"
#include "TessalineUtils/Regex.h"

#include <unicode/ucnv.h>
#include <QStringDecoder>
#include <array>
#include <functional>

namespace corvella {

namespace {

using tessaline::Regex;

// The page is scanned by hand rather than with the patterns' backtracking engine: a lazy or
// "[^>]*" pattern retried at every unclosed tag makes a hostile page quadratic.

bool htmlWordChar(QChar c) {
    if (c.isLetterOrNumber() || c.isMark() || c == u'_') return true;
    return c.category() == QChar::Punctuation_Connector || c.unicode() == 0x200c || c.unicode() == 0x200d;
}

// `name` (lower-case ASCII) at `pos`, in any letter case.
bool htmlNameAt(QStringView text, qsizetype pos, QStringView name) {
    if (pos < 0 || pos + name.size() > text.size()) return false;
    return text.mid(pos, name.size()).compare(name, Qt::CaseInsensitive) == 0;
}

// A tag name ends here: end of text or a character that is not part of a word.
bool htmlBoundaryAt(QStringView text, qsizetype pos) {
    return pos >= text.size() || !htmlWordChar(text[pos]);
}

// The next position of `c` at or after `from`, remembered so that rising `from` costs one pass.
class CharCursor {
public:
    CharCursor(QStringView text, QChar c) : text_(text), c_(c) {}
    qsizetype next(qsizetype from) {
        if (found_ >= from || (found_ < 0 && searched_ >= 0 && searched_ <= from)) return found_;
        searched_ = from;
        found_ = text_.indexOf(c_, from);
        return found_;
    }

private:
    QStringView text_;
    QChar c_;
    qsizetype searched_ = -1;
    qsizetype found_ = -1;
};

// "</name\s*>" at `pos`: its end, or -1.
qsizetype htmlClosingTagAt(QStringView text, qsizetype pos, QStringView name) {
    if (pos + 2 > text.size() || text[pos] != u'<' || text[pos + 1] != u'/') return -1;
    if (!htmlNameAt(text, pos + 2, name)) return -1;
    qsizetype i = pos + 2 + name.size();
    while (i < text.size() && text[i].isSpace()) ++i;
    return i < text.size() && text[i] == u'>' ? i + 1 : -1;
}

// The first "</name\s*>" starting at or after `from`, remembered like CharCursor.
class ClosingCursor {
public:
    ClosingCursor(QStringView text, QStringView name) : text_(text), name_(name) {}
    std::pair<qsizetype, qsizetype> next(qsizetype from) {
        if (start_ >= from || (start_ < 0 && searched_ >= 0 && searched_ <= from)) return {start_, end_};
        searched_ = from;
        start_ = end_ = -1;
        for (qsizetype i = text_.indexOf(u"</", from); i >= 0; i = text_.indexOf(u"</", i + 1)) {
            const qsizetype end = htmlClosingTagAt(text_, i, name_);
            if (end >= 0) {
                start_ = i;
                end_ = end;
                break;
            }
        }
        return {start_, end_};
    }

private:
    QStringView text_;
    QStringView name_;
    qsizetype searched_ = -1;
    qsizetype start_ = -1;
    qsizetype end_ = -1;
};

QString htmlDropComments(QStringView text) {
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = text.indexOf(u"<!--", pos);
        const qsizetype close = open < 0 ? -1 : text.indexOf(u"-->", open + 4);
        if (close < 0) break;  // no later comment can close either
        out += text.mid(pos, open - pos);
        out += u' ';
        pos = close + 3;
    }
    out += text.mid(pos);
    return out;
}

// What a scan finds at one "<": the end of a tag to replace, nothing here, or nothing here nor later.
constexpr qsizetype htmlNoTagHere = -1;
constexpr qsizetype htmlNoTagLater = -2;

// Replaces, left to right and without overlap, each tag that `tagEnd` accepts at a "<".
QString htmlReplaceTags(QStringView text, QChar replacement, const std::function<qsizetype(qsizetype)>& tagEnd) {
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u'<'); i >= 0;) {
        const qsizetype end = tagEnd(i);
        if (end == htmlNoTagLater) break;
        qsizetype resume = i + 1;
        if (end >= 0) {
            out += text.mid(copied, i - copied);
            out += replacement;
            copied = resume = end;
        }
        i = resume < text.size() ? text.indexOf(u'<', resume) : -1;
    }
    out += text.mid(copied);
    return out;
}

QString htmlDropFurniture(QStringView text) {
    static constexpr std::array<std::u16string_view, 14> names{
        u"script", u"style",  u"noscript", u"svg",  u"template", u"iframe", u"nav",
        u"header", u"footer", u"aside",    u"form", u"button",   u"select", u"figure"};
    std::vector<ClosingCursor> closings;
    for (auto name : names) closings.emplace_back(text, QStringView(name.data(), qsizetype(name.size())));
    return htmlReplaceTags(text, u' ', [&](qsizetype i) {
        const char16_t lead = i + 1 < text.size() ? text[i + 1].toLower().unicode() : 0;
        for (size_t k = 0; k < names.size(); ++k) {
            if (names[k][0] != lead) continue;
            const QStringView name(names[k].data(), qsizetype(names[k].size()));
            const qsizetype after = i + 1 + name.size();
            if (!htmlNameAt(text, i + 1, name) || !htmlBoundaryAt(text, after)) continue;
            return closings[k].next(after).second;  // -1 when this element never closes
        }
        return htmlNoTagHere;
    });
}

QString htmlBreakBlocks(QStringView text) {
    static constexpr std::array<std::u16string_view, 8> plainNames{u"br",       u"/p",  u"/li",         u"/div",
                                                                   u"/section", u"/tr", u"/blockquote", u"/pre"};
    CharCursor gt(text, u'>');
    return htmlReplaceTags(text, u'\n', [&](qsizetype i) {
        qsizetype nameEnd = -1;
        for (auto name : plainNames) {
            const QStringView n(name.data(), qsizetype(name.size()));
            if (htmlNameAt(text, i + 1, n) && htmlBoundaryAt(text, i + 1 + n.size())) {
                nameEnd = i + 1 + n.size();
                break;
            }
        }
        if (nameEnd < 0 && htmlNameAt(text, i + 1, u"/h") && i + 3 < text.size() && text[i + 3] >= u'1' &&
            text[i + 3] <= u'6' && htmlBoundaryAt(text, i + 4))
            nameEnd = i + 4;
        if (nameEnd < 0) return htmlNoTagHere;
        const qsizetype close = gt.next(nameEnd);
        return close < 0 ? htmlNoTagLater : close + 1;
    });
}

QString htmlDropTags(QStringView text) {
    return htmlReplaceTags(text, u' ', [&](qsizetype i) {
        const qsizetype close = text.indexOf(u'>', i + 1);
        if (close < 0) return htmlNoTagLater;
        return close > i + 1 ? close + 1 : htmlNoTagHere;
    });
}

bool htmlLineBreak(QChar c) {
    switch (c.unicode()) {
        case 0x0a:
        case 0x0b:
        case 0x0c:
        case 0x0d:
        case 0x85:
        case 0x2028:
        case 0x2029:
            return true;
        default:
            return false;
    }
}

std::optional<uint> htmlNumber(QStringView digits, int base) {
    quint64 value = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() ? c.unicode() - u'0' : (c.toLower().unicode() - u'a' + 10);
        value = value * quint64(base) + quint64(d);
        if (value > 0xffffffffull) return std::nullopt;
    }
    return uint(value);
}

bool htmlHexDigit(QChar c) {
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

QString htmlDecodeNumeric(const QString& text) {
    QString out;
    qsizetype copied = 0;
    for (qsizetype i = text.indexOf(u"&#"); i >= 0; i = text.indexOf(u"&#", i + 1)) {
        qsizetype d = i + 2;
        const bool hex = d < text.size() && text[d] == u'x';
        if (hex) ++d;
        qsizetype e = d;
        while (e < text.size() && (hex ? htmlHexDigit(text[e]) : text[e].isDigit() && text[e].unicode() < 128)) ++e;
        if (e == d || e >= text.size() || text[e] != u';') continue;
        const std::optional<uint> value = htmlNumber(QStringView(text).mid(d, e - d), hex ? 16 : 10);
        if (!value || *value > 0x10ffff || (*value >= 0xd800 && *value <= 0xdfff)) continue;
        out += QStringView(text).mid(copied, i - copied);
        const char32_t scalar = *value;
        out += QString::fromUcs4(&scalar, 1);
        copied = e + 1;
        i = e;
    }
    if (copied == 0) return text;
    out += QStringView(text).mid(copied);
    return out;
}

// The charset named in a "Content-Type" value or a meta element, if any.
std::optional<QByteArray> htmlCharsetIn(const QString& text) {
    const Regex& charset =
        Regex::shared(QStringLiteral("charset\\s*=\\s*[\"']?\\s*([-A-Za-z0-9_.:]+)"), Regex::Option::CaseInsensitive);
    if (auto m = charset.firstMatch(text)) return m->captured(text, 1).toLatin1();
    return std::nullopt;
}

// Calls `visit` with each "<meta\s[^>]*>" element in document order until it answers false.
void htmlForEachMeta(const QString& html, const std::function<bool(const QString& element)>& visit) {
    const QStringView view(html);
    CharCursor gt(view, u'>');
    for (qsizetype i = view.indexOf(u'<'); i >= 0; i = view.indexOf(u'<', i + 1)) {
        if (!htmlNameAt(view, i + 1, u"meta") || i + 5 >= view.size() || !view[i + 5].isSpace()) continue;
        const qsizetype close = gt.next(i + 6);
        if (close < 0) return;
        if (!visit(html.mid(i, close + 1 - i))) return;
        i = close;
    }
}

std::optional<QByteArray> htmlMetaCharset(const QByteArray& body) {
    // Browsers look at the head only; 64 KiB leaves room for long heads.
    std::optional<QByteArray> found;
    htmlForEachMeta(QString::fromLatin1(body.left(65536)), [&](const QString& element) {
        found = htmlCharsetIn(element);
        return !found;
    });
    return found;
}

std::optional<QString> htmlDecodeStrictly(const QByteArray& body, const QByteArray& charset) {
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(charset.constData(), &status);
    if (U_FAILURE(status) || !converter) return std::nullopt;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    QString out(body.size() * 2 + 1, Qt::Uninitialized);
    status = U_ZERO_ERROR;
    const int32_t n = ucnv_toUChars(converter, reinterpret_cast<UChar*>(out.data()), int32_t(out.size()),
                                    body.constData(), int32_t(body.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status)) return std::nullopt;
    out.truncate(n);
    return out;
}

}  // namespace

QString decodeHTMLEntities(const QString& text) {
    QString out = text;
    out.replace(QLatin1StringView("&quot;"), QLatin1StringView("\""));
    out.replace(QLatin1StringView("&apos;"), QLatin1StringView("'"));
    out.replace(QLatin1StringView("&lt;"), QLatin1StringView("<"));
    out.replace(QLatin1StringView("&gt;"), QLatin1StringView(">"));
    out.replace(QLatin1StringView("&nbsp;"), QLatin1StringView(" "));
    out = htmlDecodeNumeric(out);
    out.replace(QLatin1StringView("&amp;"), QLatin1StringView("&"));
    return out;
}

PageMetaTags metaTags(const QString& html) {
    const Regex& property =
        Regex::shared(QStringLiteral("(?:property|name)\\s*=\\s*[\"']([^\"']+)[\"']"), Regex::Option::CaseInsensitive);
    const Regex& content = Regex::shared(QStringLiteral("content\\s*=\\s*\"([^\"]*)\"|content\\s*=\\s*'([^']*)'"),
                                         Regex::Option::CaseInsensitive);
    PageMetaTags out;
    htmlForEachMeta(html, [&](const QString& element) {
        const auto key = property.firstMatch(element);
        const auto value = key ? content.firstMatch(element) : std::nullopt;
        const int group = !value ? 0 : value->matched(1) ? 1 : value->matched(2) ? 2 : 0;
        if (group == 0) return true;
        const QString decoded = decodeHTMLEntities(value->captured(element, group));
        if (decoded.isEmpty()) return true;
        const QString name = key->captured(element, 1).toLower();
        if (!out.tags.contains(name)) out.tags.insert(name, decoded);
        return true;
    });

    // "<title[^>]*>([^<]*)</title>", first match.
    const QStringView view(html);
    CharCursor titleEnd(view, u'>');
    CharCursor nextOpen(view, u'<');
    for (qsizetype i = view.indexOf(u'<'); i >= 0; i = view.indexOf(u'<', i + 1)) {
        if (!htmlNameAt(view, i + 1, u"title")) continue;
        const qsizetype open = titleEnd.next(i + 6);
        if (open < 0) break;
        const qsizetype text = nextOpen.next(open + 1);
        if (text < 0) break;
        if (!htmlNameAt(view, text, u"</title>")) continue;
        const QString title = decodeHTMLEntities(html.mid(open + 1, text - open - 1)).trimmed();
        if (!title.isEmpty()) out.title = title;
        break;
    }
    return out;
}

QString innerHTMLOfElement(const QString& html) {
    const QStringView view(html);
    for (QStringView tag : {QStringView(u"article"), QStringView(u"main"), QStringView(u"body")}) {
        qsizetype openEnd = -1;
        for (qsizetype i = view.indexOf(u'<'); i >= 0; i = view.indexOf(u'<', i + 1)) {
            if (!htmlNameAt(view, i + 1, tag) || !htmlBoundaryAt(view, i + 1 + tag.size())) continue;
            const qsizetype close = view.indexOf(u'>', i + 1 + tag.size());
            openEnd = close < 0 ? -1 : close + 1;
            break;  // a later opening tag has less text after it, so it cannot match where this one fails
        }
        if (openEnd < 0) continue;
        for (qsizetype i = view.lastIndexOf(u"</"); i >= openEnd; i = i > 0 ? view.lastIndexOf(u"</", i - 1) : -1) {
            if (htmlClosingTagAt(view, i, tag) >= 0) return html.mid(openEnd, i - openEnd);
        }
    }
    return html;
}

std::optional<QString> plainTextFromHTML(const QString& html) {
    QString text = innerHTMLOfElement(html);
    text = htmlDropComments(text);
    text = htmlDropFurniture(text);
    text = htmlBreakBlocks(text);
    text = htmlDropTags(text);
    text = decodeHTMLEntities(text);

    QStringList kept;
    qsizetype words = 0;
    const QStringView view(text);
    qsizetype start = 0;
    for (qsizetype i = 0; i <= view.size(); ++i) {
        if (i < view.size() && !htmlLineBreak(view[i])) continue;
        const auto [line, count] = collapsedWhitespace(view.mid(start, i - start));
        start = i + 1;
        if (count < 3) continue;
        if (!kept.isEmpty() && kept.last() == line) continue;
        kept << line;
        words += count;
    }
    if (words < 60) return std::nullopt;
    const QString joined = kept.join(u'\n');
    // A text of at most 24,000 code units cannot have more characters than that.
    return joined.size() <= 24000 ? joined : leadingGraphemes(joined, 24000);
}

QString decodeHTMLBytes(const QByteArray& body, const QByteArray& contentType) {
    for (const auto& charset : {htmlCharsetIn(QString::fromLatin1(contentType)), htmlMetaCharset(body)}) {
        if (!charset) continue;
        if (auto text = htmlDecodeStrictly(body, *charset)) return *text;
    }
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(body);
    if (!utf8.hasError()) return text;
    return QString::fromLatin1(body);
}

}  // namespace corvella
