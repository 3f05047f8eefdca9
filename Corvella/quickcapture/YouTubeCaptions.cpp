#include "Corvella/quickcapture/YouTubeCaptions.h"

#include "Corvella/quickcapture/HTMLText.h"
#include "Corvella/quickcapture/LinkSession.h"
#include "Corvella/quickcapture/TextPieces.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringDecoder>

namespace corvella::YouTubeCaptions {

namespace {

double captionNumber(QStringView text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    return ok ? value : 0;
}

// "[\d.]+" or "\d+" at `pos`: the end of the run.
qsizetype captionDigitsEnd(QStringView text, qsizetype pos, bool dots) {
    while (pos < text.size() && (text[pos].isDigit() || (dots && text[pos] == u'.'))) ++pos;
    return pos;
}

// `"` + digits + `"` after `prefix` at `pos`: the digits' range, or none.
std::optional<std::pair<qsizetype, qsizetype>> captionAttribute(QStringView text, qsizetype pos, QStringView prefix,
                                                                bool dots) {
    if (!text.mid(pos).startsWith(prefix)) return std::nullopt;
    const qsizetype start = pos + prefix.size();
    const qsizetype end = captionDigitsEnd(text, start, dots);
    if (end == start || end >= text.size() || text[end] != u'"') return std::nullopt;
    return std::pair{start, end};
}

QString captionCleaned(const QString& raw) {
    QString text;
    qsizetype copied = 0;
    for (qsizetype i = raw.indexOf(u'<'); i >= 0;) {
        const qsizetype close = raw.indexOf(u'>', i + 1);
        if (close < 0) break;
        if (close > i + 1) {
            text += QStringView(raw).mid(copied, i - copied);
            copied = close + 1;
        }
        i = raw.indexOf(u'<', close > i + 1 ? close + 1 : i + 1);
    }
    text += QStringView(raw).mid(copied);
    text = decodeHTMLEntities(decodeHTMLEntities(text));
    text.replace(u'\n', u' ');
    return trimmedSpacesAndTabs(text);
}

// One cue form, scanned in a single pass (an unclosed cue must not make the scan quadratic).
QList<NoteSegment> captionCues(const QString& text, QStringView open, QStringView startKey, QStringView durationKey,
                               QStringView close, bool dots, double scale) {
    QList<NoteSegment> out;
    const QStringView view(text);
    qsizetype closeSearched = -1, closeFound = -1;
    qsizetype gtFound = -1;
    for (qsizetype i = view.indexOf(open); i >= 0; i = view.indexOf(open, i + 1)) {
        const auto start = captionAttribute(view, i + open.size(), startKey, dots);
        if (!start) continue;
        qsizetype after = start->second + 1;
        const auto duration = captionAttribute(view, after, durationKey, dots);
        if (duration) after = duration->second + 1;
        if (gtFound < after) {
            gtFound = view.indexOf(u'>', after);
        }
        const qsizetype gt = gtFound;
        if (gt < 0) break;
        if (closeFound < gt + 1 && !(closeFound < 0 && closeSearched >= 0 && closeSearched <= gt + 1)) {
            closeSearched = gt + 1;
            closeFound = view.indexOf(close, gt + 1);
        }
        if (closeFound < 0) break;
        const QString cue = captionCleaned(text.mid(gt + 1, closeFound - gt - 1));
        i = closeFound + close.size() - 1;
        if (cue.isEmpty()) continue;
        NoteSegment segment;
        segment.text = cue;
        segment.start = captionNumber(view.mid(start->first, start->second - start->first)) / scale;
        const double length =
            duration ? captionNumber(view.mid(duration->first, duration->second - duration->first)) / scale : 0;
        segment.end = segment.start + length;
        out << segment;
    }
    return out;
}

}  // namespace

QList<NoteSegment> parseTimedText(const QString& text) {
    QList<NoteSegment> seconds = captionCues(text, u"<text", u" start=\"", u" dur=\"", u"</text>", true, 1);
    if (!seconds.isEmpty()) return seconds;
    return captionCues(text, u"<p", u" t=\"", u" d=\"", u"</p>", false, 1000);
}

std::optional<QUrl> chooseTrack(const QByteArray& playerResponse) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(playerResponse, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonValue captions = document.object().value(QStringLiteral("captions"));
    const QJsonValue renderer = captions.toObject().value(QStringLiteral("playerCaptionsTracklistRenderer"));
    const QJsonValue tracksValue = renderer.toObject().value(QStringLiteral("captionTracks"));
    if (!captions.isObject() || !renderer.isObject() || !tracksValue.isArray()) return std::nullopt;
    QList<QJsonObject> tracks;
    for (const QJsonValue& track : tracksValue.toArray()) {
        if (!track.isObject()) return std::nullopt;
        tracks << track.toObject();
    }
    if (tracks.isEmpty()) return std::nullopt;

    QList<QJsonObject> manual;
    for (const QJsonObject& track : tracks)
        if (track.value(QStringLiteral("kind")) != QJsonValue(QStringLiteral("asr"))) manual << track;
    QJsonObject chosen = tracks.first();
    if (!manual.isEmpty()) {
        chosen = manual.first();
        for (const QJsonObject& track : manual) {
            const QJsonValue language = track.value(QStringLiteral("languageCode"));
            if (language.isString() && language.toString().startsWith(QLatin1StringView("en"))) {
                chosen = track;
                break;
            }
        }
    }
    const QJsonValue base = chosen.value(QStringLiteral("baseUrl"));
    if (!base.isString()) return std::nullopt;
    QString address = base.toString();
    address.remove(QStringLiteral("&fmt=srv3"));
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return std::nullopt;
    return url;
}

QCoro::Task<std::optional<QUrl>> captionTrackURL(QString videoID, LinkSession& session, QUrl webHost) {
    QUrl player = webHost;
    player.setPath(QStringLiteral("/youtubei/v1/player"));
    player.setQuery(QStringLiteral("prettyPrint=false"));
    const QJsonObject client{{QStringLiteral("clientName"), QStringLiteral("ANDROID")},
                             {QStringLiteral("clientVersion"), QStringLiteral("20.10.38")}};
    const QJsonObject body{{QStringLiteral("context"), QJsonObject{{QStringLiteral("client"), client}}},
                           {QStringLiteral("videoId"), videoID}};
    auto request = session.post(player, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const std::optional<LinkDownload> answer = co_await std::move(request);
    if (!answer) co_return std::nullopt;
    co_return chooseTrack(answer->body);
}

QCoro::Task<QList<NoteSegment>> fetch(QString videoID, LinkSession& session, QUrl webHost) {
    auto finding = captionTrackURL(std::move(videoID), session, std::move(webHost));
    const std::optional<QUrl> track = co_await std::move(finding);
    if (!track) co_return {};
    auto downloading = session.download(*track);
    const std::optional<LinkDownload> got = co_await std::move(downloading);
    if (!got) co_return {};
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(got->body);
    if (utf8.hasError()) co_return {};
    co_return parseTimedText(text);
}

}  // namespace corvella::YouTubeCaptions
