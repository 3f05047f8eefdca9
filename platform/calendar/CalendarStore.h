#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace platform {

// Where calendars live.
struct CalendarSource {
    enum class Kind { local, calDAV, exchange, subscribed, birthdays, other };
    QString id;
    Kind kind = Kind::local;
    QString title;
    bool operator==(const CalendarSource&) const = default;
};

struct CalendarInfo {
    QString id;
    QString title;
    QString sourceID;
    bool writable = true;
    bool supportsBusy = true;
    bool operator==(const CalendarInfo&) const = default;
};

// A single timed event. `calendarID` is empty when the event has no calendar.
struct CalendarEvent {
    QString id;  // empty for an event not saved yet
    QString calendarID;
    QString title;
    QDateTime start;
    QDateTime end;
    QString notes;
    bool busy = false;
    bool allDay = false;
    bool declined = false;
    bool operator==(const CalendarEvent&) const = default;
};

enum class CalendarAuthorization { notDetermined, denied, writeOnly, fullAccess };

// A calendar store call that failed; what() is the description logged.
class CalendarError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The user's calendars as the application sees them. Every call is synchronous, on the main thread.
class CalendarStore {
public:
    virtual ~CalendarStore() = default;

    virtual CalendarAuthorization authorization() const = 0;
    virtual QList<CalendarSource> sources() const = 0;
    virtual QList<CalendarInfo> calendars() const = 0;
    virtual std::optional<CalendarEvent> event(const QString& id) const = 0;
    // Events starting in [from, to), in the store's order.
    virtual QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const = 0;

    // Saves a new event (empty id) or changes the one with that id, moving it into `calendarID` when it
    // lies elsewhere. Answers the event's id; throws CalendarError.
    virtual QString saveEvent(const CalendarEvent& event) = 0;
    // Throws CalendarError; an unknown id is no error.
    virtual void removeEvent(const QString& id) = 0;
    // Throws CalendarError.
    virtual CalendarInfo createCalendar(const QString& title, const QString& sourceID) = 0;

    std::optional<CalendarInfo> calendar(const QString& id) const;
};

}  // namespace platform
