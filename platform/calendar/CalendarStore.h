#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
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

// Someone invited to an event, or its organizer.
struct CalendarParticipant {
    enum class Status { unknown, needsAction, accepted, declined, tentative, delegated };
    QString url;  // as stored, usually "mailto:" and an address
    Status status = Status::unknown;
    bool isCurrentUser = false;  // the calendar's owner, by the store's account address
    bool operator==(const CalendarParticipant&) const = default;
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
    // What a meeting needs to be told apart; saving ignores these.
    QString url;
    QString location;
    bool cancelled = false;
    std::optional<CalendarParticipant> organizer;
    QList<CalendarParticipant> attendees;
    // Stable across reads: the id, plus the original start of one occurrence of a repeating event.
    QString occurrenceID;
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
    // Asks for access where the store knows such a question. `done` runs on the calling thread, possibly
    // before this returns, with whether access is granted.
    virtual void requestAccess(std::function<void(bool granted)> done) {
        done(authorization() == CalendarAuthorization::fullAccess);
    }
    virtual QList<CalendarSource> sources() const = 0;
    virtual QList<CalendarInfo> calendars() const = 0;
    virtual std::optional<CalendarEvent> event(const QString& id) const = 0;
    // Events starting in [from, to), in the store's order; a repeating event once per occurrence.
    virtual QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const = 0;
    // `onChange` runs on the main thread after the calendars changed; a store that cannot tell never calls it.
    virtual void observeChanges(std::function<void()> onChange) { (void)onChange; }
    virtual void stopObserving() {}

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
