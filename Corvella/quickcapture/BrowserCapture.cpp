#include "Corvella/quickcapture/BrowserCapture.h"

#include "Corvella/notes/RecordCoders.h"
#include "Corvella/quickcapture/TextPieces.h"
#include "TessalineUtils/ShownText.h"

#include <QCoreApplication>

namespace corvella {

namespace {

std::optional<QString> captureStringField(const QJsonObject& o, const QString& key) {
    return RecordFields::optionalString(o, key);
}

}  // namespace

BrowserCapture BrowserCapture::fromJson(const QJsonObject& o) {
    BrowserCapture c;
    c.sourceKind = RecordFields::requiredString(o, QStringLiteral("sourceKind"));
    c.title = captureStringField(o, QStringLiteral("title"));
    c.canonicalURL = captureStringField(o, QStringLiteral("canonicalURL"));
    c.domain = captureStringField(o, QStringLiteral("domain"));
    c.selectedText = captureStringField(o, QStringLiteral("selectedText"));
    c.pageText = captureStringField(o, QStringLiteral("pageText"));
    c.requestedSpaceID = captureStringField(o, QStringLiteral("requestedSpaceID"));
    c.clientCaptureID = captureStringField(o, QStringLiteral("clientCaptureID"));
    return c;
}

QString BrowserCapture::failureText(Failure failure) {
    switch (failure) {
        case Failure::unknownKind:
            return QStringLiteral("Unknown capture kind.");
        case Failure::pageTooLarge:
            break;
    }
    return QStringLiteral("Full-page text is too large.");
}

std::expected<BrowserCapture::Capture, BrowserCapture::Failure> BrowserCapture::makeCapture(
    const BrowserCapture& capture, const QDateTime& now) {
    const std::optional<NoteSourceKind> kind = noteSourceKindFromString(capture.sourceKind);
    if (!kind) return std::unexpected(Failure::unknownKind);
    // Counted even when a selection makes the page text unused: the extension relies on the refusal.
    if (capture.pageText && graphemeCount(*capture.pageText) > pageTextLimit)
        return std::unexpected(Failure::pageTooLarge);

    std::optional<QString> selection;
    if (capture.selectedText && !capture.selectedText->isEmpty()) selection = capture.selectedText;
    const QString body = selection.value_or(capture.pageText.value_or(QString())).trimmed();

    QString title = collapsedWhitespace(capture.title.value_or(QString())).first;
    if (title.isEmpty()) {
        // A line ending in CR LF ends before the CR.
        std::optional<QString> firstLine;
        for (QString line : body.split(u'\n')) {
            if (line.endsWith(u'\r')) line.chop(1);
            if (line.isEmpty()) continue;
            firstLine = line;
            break;
        }
        if (firstLine)
            title = leadingGraphemes(*firstLine, 120);
        else
            title = capture.domain ? *capture.domain : QStringLiteral("Saved capture");
    }

    Capture out;
    // A page's title is bounded like the D-Bus action's, and a character heaped with marks is cut as the views
    // would show it: a stored title is laid out in every list it appears in.
    out.title = tessaline::shownText(leadingGraphemes(title, titleLimit));
    out.body = body;
    out.source.kind = *kind;
    if (capture.canonicalURL) {
        const QUrl url(*capture.canonicalURL, QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty()) out.source.url = *capture.canonicalURL;
    }
    out.source.domain = capture.domain;
    out.source.capturedAt = now;
    out.source.selectedText = selection;
    out.source.clientCaptureID = capture.clientCaptureID;
    if (capture.requestedSpaceID) out.spaceID = RecordCoders::decodeUuid(*capture.requestedSpaceID);
    return out;
}

}  // namespace corvella
