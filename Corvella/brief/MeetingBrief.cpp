#include "Corvella/brief/MeetingBrief.h"

#include "Corvella/brief/BriefText.h"
#include "Corvella/intelligence/IdeaRequests.h"
#include "Corvella/notes/RecordCoders.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QSet>
#include <algorithm>

namespace corvella {

QString briefComparisonKey(const QString& text) {
    return IdeaText::normalize(text);
}

QString BriefPoint::clipped(const QString& text) {
    const QString trimmed = text.trimmed();
    const BriefText::Graphemes chars(trimmed);
    if (chars.count() <= textLimit) return trimmed;
    const QString head = chars.first(textLimit);
    const qsizetype space = head.lastIndexOf(u' ');
    return space < 0 ? head : head.left(space);
}

bool BriefPoint::quoteHeard(const QString& quote, const QString& transcript) {
    const QString key = briefComparisonKey(quote);
    if (BriefText::Graphemes(key).count() < 8) return false;
    const QString padded = u' ' + briefComparisonKey(transcript) + u' ';
    const QStringList words = key.split(u' ', Qt::SkipEmptyParts);
    if (words.size() < 4) return padded.contains(u' ' + key + u' ');
    for (qsizetype i = 0; i + 4 <= words.size(); ++i)
        if (padded.contains(u' ' + words.mid(i, 4).join(u' ') + u' ')) return true;
    return false;
}

BriefPoint BriefPoint::fromJson(const QJsonObject& o) {
    BriefPoint p;
    p.id = RecordFields::requiredUuid(o, QStringLiteral("id"));
    p.text = RecordFields::requiredString(o, QStringLiteral("text"));
    p.coveredAt = RecordFields::optionalDouble(o, QStringLiteral("coveredAt"));
    p.quote = RecordFields::optionalString(o, QStringLiteral("quote"));
    if (!RecordFields::isAbsent(o, QStringLiteral("heardFrom")))
        p.heardFrom = RecordFields::requiredInteger(o, QStringLiteral("heardFrom"));
    return p;
}

QJsonObject toJson(const BriefPoint& p) {
    QJsonObject o{{QStringLiteral("id"), RecordCoders::encodeUuid(p.id)}, {QStringLiteral("text"), p.text}};
    if (p.coveredAt) o.insert(QStringLiteral("coveredAt"), *p.coveredAt);
    if (p.quote) o.insert(QStringLiteral("quote"), *p.quote);
    if (p.heardFrom) o.insert(QStringLiteral("heardFrom"), double(*p.heardFrom));
    return o;
}

Debrief Debrief::fromJson(const QJsonObject& o) {
    Debrief d;
    if (!RecordFields::isAbsent(o, QStringLiteral("score")))
        d.score = RecordFields::requiredInteger(o, QStringLiteral("score"));
    d.verdict = RecordFields::requiredString(o, QStringLiteral("verdict"));
    d.wentWell = RecordFields::stringList(RecordFields::requiredArray(o, QStringLiteral("wentWell")),
                                          QStringLiteral("wentWell"));
    d.missed =
        RecordFields::stringList(RecordFields::requiredArray(o, QStringLiteral("missed")), QStringLiteral("missed"));
    d.writtenAt = RecordFields::requiredDate(o, QStringLiteral("writtenAt"));
    return d;
}

QJsonObject toJson(const Debrief& d) {
    QJsonObject o{{QStringLiteral("verdict"), d.verdict},
                  {QStringLiteral("wentWell"), RecordFields::toArray(d.wentWell)},
                  {QStringLiteral("missed"), RecordFields::toArray(d.missed)},
                  {QStringLiteral("writtenAt"), RecordCoders::encodeDate(d.writtenAt)}};
    if (d.score) o.insert(QStringLiteral("score"), double(*d.score));
    return o;
}

MeetingBrief MeetingBrief::empty(const QDateTime& now) {
    MeetingBrief brief;
    brief.updatedAt = now;
    return brief;
}

bool MeetingBrief::hasContent() const {
    return !points.isEmpty() || !aim.trimmed().isEmpty();
}

QList<BriefPoint> MeetingBrief::openPoints() const {
    QList<BriefPoint> out;
    for (const BriefPoint& p : points)
        if (p.isOpen()) out << p;
    return out;
}

QList<BriefPoint> MeetingBrief::coveredPoints() const {
    QList<BriefPoint> out;
    for (const BriefPoint& p : points)
        if (!p.isOpen()) out << p;
    std::stable_sort(out.begin(), out.end(), [](const BriefPoint& a, const BriefPoint& b) {
        return a.coveredAt.value_or(0) < b.coveredAt.value_or(0);
    });
    return out;
}

namespace {
// Trimmed texts that fit a point, in order.
QStringList briefPointTexts(const QStringList& texts) {
    QStringList kept;
    for (const QString& text : texts) {
        const QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && BriefText::Graphemes(trimmed).count() <= BriefPoint::textLimit) kept << trimmed;
    }
    return kept;
}
}  // namespace

void MeetingBrief::replaceOpenPoints(const QStringList& texts, qint64 transcriptLength) {
    const QStringList kept = briefPointTexts(texts);
    QSet<QString> keys;
    for (const QString& text : kept) keys.insert(briefComparisonKey(text));
    points.removeIf([&](const BriefPoint& p) { return p.isOpen() && !keys.contains(briefComparisonKey(p.text)); });
    addPoints(kept, transcriptLength);
}

void MeetingBrief::addPoints(const QStringList& texts, qint64 transcriptLength) {
    QSet<QString> keys;
    for (const BriefPoint& p : points) keys.insert(briefComparisonKey(p.text));
    qsizetype open = openPoints().size();
    for (const QString& text : briefPointTexts(texts)) {
        if (open >= openPointLimit) break;
        const QString key = briefComparisonKey(text);
        if (keys.contains(key)) continue;
        keys.insert(key);
        points.append(BriefPoint{QUuid::createUuid(), text, std::nullopt, std::nullopt, transcriptLength});
        ++open;
    }
}

MeetingBrief MeetingBrief::fromJson(const QJsonObject& o, const QDateTime& now) {
    MeetingBrief brief = empty(now);
    bool haveKind = false;
    if (o.value(QStringLiteral("call")).isObject()) {
        try {
            brief.kind = CallKind::fromJson(o.value(QStringLiteral("call")).toObject());
            haveKind = true;
        } catch (const RecordDecodingError&) {
        }
    }
    if (!haveKind && o.value(QStringLiteral("kind")).isString())
        brief.kind = CallKind::fromLegacy(o.value(QStringLiteral("kind")).toString());
    if (auto aim = RecordFields::optionalString(o, QStringLiteral("purpose"))) brief.aim = *aim;
    if (auto points = RecordFields::optionalArray(o, QStringLiteral("points")))
        brief.points = RecordFields::decodeList<BriefPoint>(*points, QStringLiteral("points"), &BriefPoint::fromJson);
    if (auto debrief = RecordFields::optionalObject(o, QStringLiteral("debrief")))
        brief.debrief = Debrief::fromJson(*debrief);
    if (auto date = RecordFields::optionalDate(o, QStringLiteral("updatedAt"))) brief.updatedAt = *date;
    if (auto domains = RecordFields::optionalArray(o, QStringLiteral("domains")))
        brief.domains = RecordFields::stringList(*domains, QStringLiteral("domains"));
    return brief;
}

std::optional<MeetingBrief> MeetingBrief::read(const std::optional<QJsonObject>& stored, const QDateTime& now) {
    if (!stored) return std::nullopt;
    try {
        return fromJson(*stored, now);
    } catch (const RecordDecodingError&) {
        return std::nullopt;
    }
}

QJsonObject toJson(const MeetingBrief& brief) {
    QJsonObject o{{QStringLiteral("call"), toJson(brief.kind)},
                  {QStringLiteral("purpose"), brief.aim},
                  {QStringLiteral("points"),
                   RecordFields::encodeList(brief.points, [](const BriefPoint& p) { return toJson(p); })},
                  {QStringLiteral("updatedAt"), RecordCoders::encodeDate(brief.updatedAt)},
                  {QStringLiteral("domains"), RecordFields::toArray(brief.domains)}};
    if (brief.debrief) o.insert(QStringLiteral("debrief"), toJson(*brief.debrief));
    return o;
}

QString coachCueHeadline(const CoachCue& cue) {
    static const struct {
        const char* moment;
        const char* headline;
    } table[] = {
        {"price", QT_TRANSLATE_NOOP("CoachCue", "They pushed back on price")},
        {"think", QT_TRANSLATE_NOOP("CoachCue", "They want to think about it")},
        {"proposal", QT_TRANSLATE_NOOP("CoachCue", "They asked for something in writing")},
        {"diy", QT_TRANSLATE_NOOP("CoachCue", "They could do it themselves")},
        {"partner", QT_TRANSLATE_NOOP("CoachCue", "Someone else decides")},
        {"timing", QT_TRANSLATE_NOOP("CoachCue", "They want to wait")},
        {"competitor", QT_TRANSLATE_NOOP("CoachCue", "They named someone else")},
    };
    for (const auto& row : table)
        if (cue.moment == QLatin1String(row.moment)) return QCoreApplication::translate("CoachCue", row.headline);
    return QCoreApplication::translate("CoachCue", "They pushed back");
}

}  // namespace corvella
