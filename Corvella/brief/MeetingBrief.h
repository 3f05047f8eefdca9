#pragma once

#include "Corvella/brief/CallKind.h"
#include "Corvella/server/CoachCue.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

namespace corvella {

// One point a call has to get through; open until `coveredAt` is set.
struct BriefPoint {
    static constexpr qsizetype textLimit = 90;

    QUuid id;
    QString text;
    // Seconds into the recording at which the stretch of talk that covered it began.
    std::optional<double> coveredAt;
    std::optional<QString> quote;
    // The live transcript's length in characters when the point went up.
    std::optional<qint64> heardFrom;
    bool operator==(const BriefPoint&) const = default;

    bool isOpen() const { return !coveredAt.has_value(); }
    // Trimmed; over 90 characters cut back to the last space within the first 90.
    static QString clipped(const QString& text);
    // The quote (at least 8 characters once normalised) was said in `transcript`: any 4 of its words in
    // a row, or the whole of a shorter quote, as whole words.
    static bool quoteHeard(const QString& quote, const QString& transcript);

    static BriefPoint fromJson(const QJsonObject& object);
};
QJsonObject toJson(const BriefPoint& point);

// The after-call verdict. `business` lives only in memory for the ending and is never stored.
struct Debrief {
    std::optional<qint64> score;
    QString verdict;
    QStringList wentWell;
    QStringList missed;
    QDateTime writtenAt;
    QString business;
    bool operator==(const Debrief&) const = default;

    static Debrief fromJson(const QJsonObject& object);
};
QJsonObject toJson(const Debrief& debrief);

// A covered point as a reading reports it, by its 1-based number in the material.
struct BriefTick {
    qint64 number = 0;
    QString quote;
    bool operator==(const BriefTick&) const = default;
};

// The live brief of one call, stored in its meeting note under "brief".
struct MeetingBrief {
    static constexpr qsizetype openPointLimit = 8;

    CallKind kind;
    QString aim;
    QList<BriefPoint> points;
    std::optional<Debrief> debrief;
    QDateTime updatedAt;
    QStringList domains;
    bool operator==(const MeetingBrief&) const = default;

    static MeetingBrief empty(const QDateTime& now);

    bool hasContent() const;
    QList<BriefPoint> openPoints() const;
    // By `coveredAt`, earliest first.
    QList<BriefPoint> coveredPoints() const;
    // Open points whose text is not among `texts` go; the rest are added as new points.
    void replaceOpenPoints(const QStringList& texts, qint64 transcriptLength);
    void addPoints(const QStringList& texts, qint64 transcriptLength);

    // Strict, but for the kind, which falls back to the legacy "kind" and then to the undetermined
    // kind. A missing "updatedAt" reads as `now`. Throws RecordDecodingError.
    static MeetingBrief fromJson(const QJsonObject& object, const QDateTime& now);
    // A stored brief that cannot be read shows as none; the stored value itself is left as it is.
    static std::optional<MeetingBrief> read(const std::optional<QJsonObject>& stored, const QDateTime& now);
};
QJsonObject toJson(const MeetingBrief& brief);

// The headline of a coaching cue, by its moment code.
QString coachCueHeadline(const CoachCue& cue);

// The comparison key of point texts and quotes: lower case, no accents, letters and digits only.
QString briefComparisonKey(const QString& text);

}  // namespace corvella
