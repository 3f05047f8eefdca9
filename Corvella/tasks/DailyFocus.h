#pragma once

#include "Corvella/tasks/TaskItem.h"

#include <QJsonObject>
#include <QList>
#include <QLoggingCategory>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace corvella {

// One day's commitment, stored as "Focus/<yyyy-MM-dd>.json".
struct DailyFocus {
    static constexpr int supportingLimit = 3;
    static constexpr int recentLimit = 14;

    QString day;  // "yyyy-MM-dd"
    QString outcome;
    QString sacrifice;
    QString reason;
    FocusStatus status = FocusStatus::committed;
    bool proposedByCoach = false;
    QDateTime committedAt;
    std::optional<QDateTime> closedAt;
    std::optional<QUuid> taskID;
    QList<QUuid> supporting;

    bool operator==(const DailyFocus&) const = default;

    // The closed days of `days` (newest first), at most the first fourteen.
    static QList<DailyFocus> recentClosed(const QList<DailyFocus>& days);
    // Kept days over closed days among `recentClosed`; none without a closed day.
    static std::optional<double> keptShare(const QList<DailyFocus>& days);

    // Refuses deep work and a fourth task; a task already there is accepted unchanged.
    bool addSupporting(const TaskItem& task);
    void removeSupporting(const QUuid& taskID);

    // Throws RecordDecodingError.
    static DailyFocus fromJson(const QJsonObject& object);
};

QJsonObject toJson(const DailyFocus& day);

// Day keys become file names, so only an exact "yyyy-MM-dd" of a real day that reads back to the same
// text is one.
bool isDayKey(const QString& text);
// The key of the day `moment` falls on in the local zone.
QString dayKeyOf(const QDateTime& moment);

// The focus files of a library: one "<day>.json" per day key.
struct FocusStore {
    QString directory;
    bool operator==(const FocusStore&) const = default;

    // None for a key that is not a day key.
    std::optional<QString> file(const QString& day) const;
    // Every readable day whose file is named by its own key, in listing order.
    QList<DailyFocus> readDays() const;
    // None for a missing, unreadable or undecodable file.
    std::optional<DailyFocus> readDay(const QString& day) const;
    // Writes the day under its key; a day whose key is no day key is refused and logged. A file of that day
    // that cannot be read is kept aside first (see `writeJSONFile`); the answer is then what to tell the user.
    std::optional<QString> write(const DailyFocus& day) const;
};

// A value written as a whole JSON file with the shared record encoder: folder made, atomic replace, a
// failure logged as "could not write <name>: <why>" under `category`. With `decode` (which throws for a
// file it cannot read), a file already there that does not decode is copied aside first, and left as it
// is when no copy can be made; the answer is then what to tell the user.
std::optional<QString> writeJSONFile(const QJsonValue& value, const QString& path, const QLoggingCategory& category,
                                     const std::function<void(const QJsonValue&)>& decode = {});

// True when an outcome names more than one thing ("this and that").
bool outcomeJoinsSeveralThings(const QString& outcome);

}  // namespace corvella
