#pragma once

#include "Corvella/brief/CallKind.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace corvella {

// The user's kind picks, remembered per calendar event ("event:<id>", the same for every meeting of a
// repeating event) and per group of people ("people:<24 hex digits>").
struct CallMemory {
    struct Pick {
        CallWho who = CallWho::other;
        CallPurpose purpose = CallPurpose::other;
        bool operator==(const Pick&) const = default;
    };
    QMap<QString, Pick> picks;
    bool operator==(const CallMemory&) const = default;

    // The event's key first, then the people's key when at least two distinct addresses remain.
    static QStringList keys(const std::optional<QString>& eventID, const QStringList& attendeeAddresses);
    // The first key with a pick; a people key fixes who only.
    std::optional<CallKind> rememberedKind(const QStringList& keys) const;
    void remember(CallWho who, CallPurpose purpose, const QStringList& keys);

    // "picks" is required. Throws RecordDecodingError.
    static CallMemory fromJson(const QJsonObject& object);
};
QJsonObject toJson(const CallMemory& memory);

// "call-memory.json" in the local "Profile" folder.
struct CallMemoryStore {
    QString directory;

    QString file() const;
    // Empty for a missing, unreadable or undecodable file.
    CallMemory load() const;
    // An unreadable file in the way is moved aside first; when it cannot be, nothing is written.
    void save(const CallMemory& memory) const;
};

}  // namespace corvella
