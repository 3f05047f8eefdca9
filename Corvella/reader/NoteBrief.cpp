#include "Corvella/reader/NoteBrief.h"

#include <QJsonArray>
#include <algorithm>

namespace corvella {

namespace {
QStringList briefTexts(const QJsonValue& value) {
    QStringList out;
    for (const QJsonValue& item : value.toArray())
        if (item.isString()) out << item.toString();
    return out;
}
}  // namespace

NoteBrief NoteBrief::fromJson(const QJsonObject& o) {
    NoteBrief brief;
    brief.aim = o.value(u"purpose").toString();
    for (const QJsonValue& value : o.value(u"points").toArray()) {
        const QJsonObject p = value.toObject();
        Point point;
        point.id = QUuid::fromString(p.value(u"id").toString());
        point.text = p.value(u"text").toString();
        if (p.value(u"coveredAt").isDouble()) point.coveredAt = p.value(u"coveredAt").toDouble();
        if (p.value(u"quote").isString()) point.quote = p.value(u"quote").toString();
        brief.points << point;
    }
    if (o.value(u"debrief").isObject()) {
        const QJsonObject d = o.value(u"debrief").toObject();
        Debrief debrief;
        // Only 1 to 5 is a score; anything else reads as none.
        if (d.value(u"score").isDouble()) {
            const double score = d.value(u"score").toDouble();
            if (score >= 1 && score <= 5 && score == int(score)) debrief.score = int(score);
        }
        debrief.verdict = d.value(u"verdict").toString();
        debrief.wentWell = briefTexts(d.value(u"wentWell"));
        debrief.missed = briefTexts(d.value(u"missed"));
        brief.debrief = debrief;
    }
    return brief;
}

bool NoteBrief::hasContent() const {
    return !points.isEmpty() || !aim.trimmed().isEmpty();
}

QList<NoteBrief::Point> NoteBrief::openPoints() const {
    QList<Point> out;
    for (const Point& p : points)
        if (!p.coveredAt) out << p;
    return out;
}

QList<NoteBrief::Point> NoteBrief::coveredPoints() const {
    QList<Point> out;
    for (const Point& p : points)
        if (p.coveredAt) out << p;
    std::stable_sort(out.begin(), out.end(),
                     [](const Point& a, const Point& b) { return *a.coveredAt < *b.coveredAt; });
    return out;
}

}  // namespace corvella
