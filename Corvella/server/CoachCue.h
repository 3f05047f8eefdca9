#pragma once

#include <QJsonObject>
#include <QString>

namespace corvella {

// A short coaching cue during a call.
struct CoachCue {
    QString moment;
    QString say;
    QString next;
    bool operator==(const CoachCue&) const = default;

    // All three keys are required; throws RecordDecodingError otherwise.
    static CoachCue fromJson(const QJsonObject& object);
};
QJsonObject toJson(const CoachCue& cue);

}  // namespace corvella
