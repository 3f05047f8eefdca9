#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// What is known about the call or meeting a recording captured, kept in the note under "callRecord".
// The three kinds stay in their JSON form here; the live brief reads and writes them.
struct CallRecord {
    QString eventTitle;
    qint64 attendeeCount = 1;
    QStringList attendeeDomains;
    std::optional<QString> ownDomain;
    std::optional<QString> app;
    std::optional<QJsonObject> guess;
    std::optional<QJsonObject> firstRead;
    std::optional<QJsonObject> settled;
    bool userChangedKind = false;
    bool operator==(const CallRecord&) const = default;

    // Missing and null keys take the defaults; a value of the wrong type throws RecordDecodingError.
    static CallRecord fromJson(const QJsonObject& object);
};

// Four keys always; the optional ones only when present, never as null.
QJsonObject toJson(const CallRecord& record);

}  // namespace corvella
