#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>

namespace corvella {

// Character references of page metadata, page text and captions: the five named ones, then numeric
// ones, then "&amp;" last, so an encoded ampersand never starts a second decoding.
QString decodeHTMLEntities(const QString& text);

struct PageMetaTags {
    QHash<QString, QString> tags;  // lower-cased name or property -> decoded content; the first non-empty wins
    std::optional<QString> title;
};
// One pass over the page, so a page full of unclosed tags costs no more than a clean one.
PageMetaTags metaTags(const QString& html);

// The inner HTML of the page's first article, main or body element (to the last closing tag of the
// same name), or the whole page when it has none of them.
QString innerHTMLOfElement(const QString& html);
// The readable text of a page: furniture dropped, block ends as line breaks, lines of three words or
// more; none under 60 words, at most 24,000 characters. Linear in the size of the page.
std::optional<QString> plainTextFromHTML(const QString& html);

// The page's text: the charset of the "Content-Type" header, then the page's own meta charset, then
// UTF-8, then Latin-1; a charset that is unknown or does not decode the bytes cleanly is passed over.
QString decodeHTMLBytes(const QByteArray& body, const QByteArray& contentType);

}  // namespace corvella
