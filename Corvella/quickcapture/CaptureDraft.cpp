#include "Corvella/quickcapture/CaptureDraft.h"

#include "Corvella/quickcapture/CaptureTitles.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace corvella {

namespace {

// The trimmed text cut at its first line feed.
std::pair<QString, std::optional<QString>> draftFirstLine(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype feed = trimmed.indexOf(u'\n');
    if (feed < 0) return {trimmed, std::nullopt};
    const QString rest = trimmed.mid(feed + 1);
    return {trimmed.left(feed), rest.isEmpty() ? std::nullopt : std::optional<QString>(rest)};
}

bool draftLineBreak(QChar c) {
    const char16_t u = c.unicode();
    return u == 0x0a || u == 0x0b || u == 0x0c || u == 0x0d || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// A host name as a person types one: dotted labels of letters, digits and dashes, ending in a name.
bool draftLooksLikeHost(const QString& host) {
    const QStringList labels = host.split(u'.');
    if (labels.size() < 2) return false;
    for (const QString& label : labels) {
        if (label.isEmpty() || label.startsWith(u'-') || label.endsWith(u'-')) return false;
        for (QChar c : label)
            if (!c.isLetterOrNumber() && c != u'-') return false;
    }
    const QString top = labels.last();
    return top.size() >= 2 && std::all_of(top.begin(), top.end(), [](QChar c) { return c.isLetter(); });
}

}  // namespace

std::optional<QUrl> CaptureDraft::linkLine(const QString& raw) {
    qsizetype first = 0, last = raw.size();
    while (first < last && raw[first].isSpace() && !draftLineBreak(raw[first])) ++first;
    while (last > first && raw[last - 1].isSpace() && !draftLineBreak(raw[last - 1])) --last;
    const QString line = raw.mid(first, last - first);
    if (line.isEmpty()) return std::nullopt;
    for (QChar c : line)
        if (c.isSpace() || draftLineBreak(c)) return std::nullopt;

    if (line.contains(QLatin1StringView("://"))) {
        const QUrl url(line, QUrl::StrictMode);
        const QString scheme = url.scheme().toLower();
        if (!url.isValid() || (scheme != u"http" && scheme != u"https") || url.host().isEmpty()) return std::nullopt;
        return url;
    }
    // A bare address: a host, then perhaps a port, path, query or fragment. Mail addresses are not links.
    if (line.contains(u'@')) return std::nullopt;
    const qsizetype end = line.indexOf(QRegularExpression(QStringLiteral("[/?#:]")));
    if (!draftLooksLikeHost(end < 0 ? line : line.left(end))) return std::nullopt;
    const QUrl url(QStringLiteral("https://") + line, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    return url;
}

bool CaptureDraft::isEmpty() const {
    return text.trimmed().isEmpty() && files.isEmpty() && screenRecordings.isEmpty() && !hasRecording;
}

std::optional<QUrl> CaptureDraft::linkURL() const {
    const auto [line, rest] = draftFirstLine(text);
    if (line.isEmpty()) return std::nullopt;
    return linkLine(line);
}

QString CaptureDraft::bodyText() const {
    if (!linkURL()) return text.trimmed();
    const auto [line, rest] = draftFirstLine(text);
    return rest ? rest->trimmed() : QString();
}

QString CaptureDraft::linkDomain(const QUrl& url) {
    NoteSource source;
    source.kind = NoteSourceKind::browser;
    source.url = url.toString();
    if (auto domain = source.displayDomain()) return *domain;
    return url.host();
}

CaptureDraft::Kind CaptureDraft::kind() const {
    Kind out;
    if (const auto link = linkURL()) out.link = linkDomain(*link);
    out.hasText = !text.trimmed().isEmpty();
    out.files = files.size();
    out.screenRecordings = screenRecordings.size();
    out.hasRecording = hasRecording;
    return out;
}

bool CaptureDraft::isTranscribable(const QString& file) {
    static const QSet<QString> media{
        QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("wav"),  QStringLiteral("aiff"),
        QStringLiteral("aif"), QStringLiteral("caf"), QStringLiteral("flac"), QStringLiteral("aac"),
        QStringLiteral("m4b"), QStringLiteral("mp4"), QStringLiteral("mov"),  QStringLiteral("m4v"),
    };
    return media.contains(QFileInfo(file).suffix().toLower());
}

QList<CaptureDraft::Route> CaptureDraft::routes(const QDateTime& now,
                                                const std::function<bool(const QString&)>& transcribable) const {
    if (hasRecording)
        return {Route{Route::Case::recording, {}, text.trimmed(), std::nullopt, files + screenRecordings}};

    QStringList media, attachments;
    for (const QString& file : files) (transcribable(file) ? media : attachments) << file;
    attachments << screenRecordings;

    QList<Route> out;
    if (!media.isEmpty()) out << Route{Route::Case::transcribe, {}, {}, std::nullopt, media};
    const QString body = bodyText();
    auto sourceOf = [&](NoteSourceKind kind) {
        NoteSource source;
        source.kind = kind;
        source.capturedAt = now;
        return source;
    };

    if (const std::optional<QUrl> link = linkURL()) {
        NoteSource source = sourceOf(NoteSourceKind::browser);
        source.url = link->toString(QUrl::FullyEncoded);
        const QString title = source.displayDomain().value_or(QString());
        out << Route{Route::Case::note, title, body, source, attachments};
        return out;
    }
    if (!attachments.isEmpty()) {
        const bool images =
            screenRecordings.isEmpty() && std::all_of(attachments.begin(), attachments.end(), isImageFileByExtension);
        out << Route{Route::Case::note, captureTitle(attachments, body), body,
                     sourceOf(images ? NoteSourceKind::image : NoteSourceKind::file), attachments};
        return out;
    }
    if (!body.isEmpty()) out << Route{Route::Case::note, {}, body, sourceOf(NoteSourceKind::memo), {}};
    return out;
}

}  // namespace corvella
