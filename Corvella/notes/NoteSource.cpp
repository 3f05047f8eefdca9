#include "Corvella/notes/NoteSource.h"

#include "Corvella/notes/RecordCoders.h"

#include <QRegularExpression>
#include <QTextBoundaryFinder>

namespace corvella {

using namespace RecordFields;

namespace {
// Below U+0300 and without CR (CR LF is one grapheme) every code unit is a grapheme of its own.
bool oneUnitPerGrapheme(const QString& text) {
    for (QChar c : text)
        if (c.unicode() >= 0x300 || c.unicode() == u'\r') return false;
    return true;
}
}  // namespace

QString leadingGraphemes(const QString& text, qsizetype limit) {
    // A grapheme holds at least one code unit, so a text no longer than the limit is whole.
    if (text.size() <= limit) return text;
    if (oneUnitPerGrapheme(text)) return text.left(limit);
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) {
        if (++count == limit) return text.left(finder.position());
    }
    return text;
}

qsizetype graphemeCount(const QString& text) {
    if (oneUnitPerGrapheme(text)) return text.size();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

std::optional<QString> NoteSource::displayDomain() const {
    if (domain && !domain->isEmpty()) return domain;
    const auto h = host();
    if (!h) return std::nullopt;
    if (h->startsWith(QLatin1StringView("www."))) return h->mid(4);
    return h;
}

std::optional<QString> NoteSource::host() const {
    if (!url) return std::nullopt;
    // QUrl lower-cases hosts; read it from the text to keep it as written.
    static const QRegularExpression authority(
        QStringLiteral(R"(^[A-Za-z][A-Za-z0-9+.-]*://(?:[^/?#@]*@)?(\[[^\]]*\]|[^/?#:]*))"));
    const auto m = authority.match(*url);
    if (!m.hasMatch() || m.capturedLength(1) == 0) return std::nullopt;
    return m.captured(1);
}

bool NoteSource::knowsMember(QStringView key) {
    return isOneOf(key, {"kind", "url", "domain", "capturedAt", "selectedText", "attachmentNames", "clientCaptureID",
                         "link", "palette", "keywords", "extractedText"});
}

NoteSource NoteSource::fromJson(const QJsonObject& o) {
    NoteSource s;
    const auto kind = noteSourceKindFromString(requiredString(o, QStringLiteral("kind")));
    if (!kind) throw RecordDecodingError(QStringLiteral("\"kind\": unknown value"));
    s.kind = *kind;
    if (auto url = optionalString(o, QStringLiteral("url"))) {
        const QUrl parsed(*url, QUrl::StrictMode);
        if (url->isEmpty() || !parsed.isValid() || url->contains(u' '))
            throw RecordDecodingError(QStringLiteral("\"url\": not an address"));
        s.url = url;
    }
    QJsonObject& kept = s.keptParts;
    auto part = [&](const char* key, auto read) { readOptionalPart(kept, o, QString::fromLatin1(key), read); };
    part("domain", [&] { s.domain = optionalString(o, QStringLiteral("domain")); });
    s.capturedAt = requiredDate(o, QStringLiteral("capturedAt"));
    part("selectedText", [&] { s.selectedText = optionalString(o, QStringLiteral("selectedText")); });
    part("attachmentNames", [&] {
        if (auto names = optionalArray(o, QStringLiteral("attachmentNames")))
            s.attachmentNames = stringList(*names, QStringLiteral("attachmentNames"));
    });
    part("clientCaptureID", [&] { s.clientCaptureID = optionalString(o, QStringLiteral("clientCaptureID")); });
    part("palette", [&] {
        if (auto palette = optionalArray(o, QStringLiteral("palette")))
            s.palette = stringList(*palette, QStringLiteral("palette"));
    });
    part("keywords", [&] {
        if (auto keywords = optionalArray(o, QStringLiteral("keywords")))
            s.keywords = stringList(*keywords, QStringLiteral("keywords"));
    });
    part("link", [&] {
        if (auto link = optionalObject(o, QStringLiteral("link"))) s.link = LinkCard::fromJson(*link);
    });
    part("extractedText", [&] {
        if (auto text = optionalString(o, QStringLiteral("extractedText")))
            s.extractedText = leadingGraphemes(*text, extractedTextLimit);
    });
    s.otherMembers = unknownMembers(o, &NoteSource::knowsMember);
    return s;
}

QJsonObject toJson(const NoteSource& s) {
    QJsonObject o{{QStringLiteral("kind"), toString(s.kind)},
                  {QStringLiteral("capturedAt"), RecordCoders::encodeDate(s.capturedAt)},
                  {QStringLiteral("attachmentNames"), toArray(s.attachmentNames)}};
    if (s.url) o.insert(QStringLiteral("url"), *s.url);
    if (s.domain) o.insert(QStringLiteral("domain"), *s.domain);
    if (s.selectedText) o.insert(QStringLiteral("selectedText"), *s.selectedText);
    if (s.clientCaptureID) o.insert(QStringLiteral("clientCaptureID"), *s.clientCaptureID);
    if (s.link) o.insert(QStringLiteral("link"), toJson(*s.link));
    if (s.palette) o.insert(QStringLiteral("palette"), toArray(*s.palette));
    if (s.keywords) o.insert(QStringLiteral("keywords"), toArray(*s.keywords));
    if (s.extractedText) o.insert(QStringLiteral("extractedText"), *s.extractedText);
    restoreKeptParts(o, s.keptParts);
    addOtherMembers(o, s.otherMembers);
    return o;
}

}  // namespace corvella
