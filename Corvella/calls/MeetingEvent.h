#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace corvella::calls {

// A calendar event as the call side sees it; never stored.
struct MeetingEvent {
    // This meeting: one occurrence of a repeating event has an id of its own, which arming goes by.
    QString id;
    // The calendar event the meeting is of, the same for every occurrence; empty when it is `id`.
    QString seriesID;
    QString title;
    QDateTime start;
    QDateTime end;
    QStringList attendees;  // lower-case addresses, the organizer's first, each once
    bool isAllDay = false;
    bool isDeclined = false;
    bool hasConferenceLink = false;
    std::optional<QString> ownDomain;
    // The user organised the event or accepted it: only such a meeting may be recorded unasked.
    bool isOwnOrAccepted = false;
    bool operator==(const MeetingEvent&) const = default;

    // What a pick made in this meeting is remembered under: the event, not this one occurrence of it.
    const QString& series() const { return seriesID.isEmpty() ? id : seriesID; }
    QStringList attendeeDomains() const;
    bool isMeeting() const;

    // The meetings among `events`, earliest start first (ties keep their order).
    static QList<MeetingEvent> meetings(const QList<MeetingEvent>& events);
    // The first meeting that ends after `date` (one under way counts).
    static std::optional<MeetingEvent> nextMeeting(const QList<MeetingEvent>& events, const QDateTime& date);
    static std::optional<QString> domain(const QString& address);
    static bool containsConferenceLink(const QString& text);
    static const QSet<QString>& conferenceHosts();
    // The store's event as a meeting event.
    static MeetingEvent from(const platform::CalendarEvent& event);
};

// The calendar as the monitor reads it.
class CalendarAccess {
public:
    virtual ~CalendarAccess() = default;
    // Not determined while nobody knows yet, as with a store still connecting.
    virtual platform::CalendarAuthorization authorization() const = 0;
    bool isAuthorized() const { return authorization() == platform::CalendarAuthorization::fullAccess; }
    // Asks for access where the store knows such a question. `done` runs on the main thread, possibly before
    // this returns, with whether access is granted.
    virtual void requestAccess(std::function<void(bool granted)> done) = 0;
    // Nothing without access.
    virtual QList<MeetingEvent> meetings(const QDateTime& from, const QDateTime& to) = 0;
    // `onChange` runs on the main thread; each call first undoes the last one.
    virtual void observeChanges(std::function<void()> onChange) = 0;
    virtual void stopObserving() = 0;
};

// Over one of the desktop's calendar stores.
class StoreCalendarAccess final : public CalendarAccess {
public:
    explicit StoreCalendarAccess(platform::CalendarStore& store) : store_(store) {}
    platform::CalendarAuthorization authorization() const override;
    void requestAccess(std::function<void(bool granted)> done) override;
    QList<MeetingEvent> meetings(const QDateTime& from, const QDateTime& to) override;
    void observeChanges(std::function<void()> onChange) override;
    void stopObserving() override;

private:
    platform::CalendarStore& store_;
};

}  // namespace corvella::calls
