#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QUuid>

namespace platform {

// An in-memory calendar store for tests: sources, calendars and events set up by hand, failures on request.
class FakeCalendarStore final : public CalendarStore {
public:
    CalendarAuthorization access = CalendarAuthorization::fullAccess;
    QList<CalendarSource> sourceList;
    QList<CalendarInfo> calendarList;
    QList<CalendarEvent> eventList;
    std::optional<QString> failSaves;
    std::optional<QString> failRemoves;
    std::optional<QString> failCalendars;
    int saves = 0;
    int removes = 0;
    mutable int eventReads = 0;
    std::function<void()> changeHandler;

    CalendarAuthorization authorization() const override { return access; }
    QList<CalendarSource> sources() const override { return sourceList; }
    QList<CalendarInfo> calendars() const override { return calendarList; }
    std::optional<CalendarEvent> event(const QString& id) const override {
        for (const CalendarEvent& e : eventList)
            if (e.id == id) return e;
        return std::nullopt;
    }
    void observeChanges(std::function<void()> onChange) override { changeHandler = std::move(onChange); }
    void stopObserving() override { changeHandler = nullptr; }
    void emitChange() {
        if (changeHandler) changeHandler();
    }
    QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const override {
        ++eventReads;
        QList<CalendarEvent> out;
        for (const CalendarEvent& e : eventList)
            if (e.start >= from && e.start < to) out.append(e);
        return out;
    }
    QString saveEvent(const CalendarEvent& event) override {
        if (failSaves) throw CalendarError(failSaves->toStdString());
        const auto target = calendar(event.calendarID);
        if (!target || !target->writable) throw CalendarError("calendar is read-only");
        ++saves;
        for (CalendarEvent& e : eventList)
            if (!event.id.isEmpty() && e.id == event.id) {
                e = event;
                return e.id;
            }
        CalendarEvent added = event;
        added.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        eventList.append(added);
        return added.id;
    }
    void removeEvent(const QString& id) override {
        if (failRemoves) throw CalendarError(failRemoves->toStdString());
        ++removes;
        eventList.removeIf([&](const CalendarEvent& e) { return e.id == id; });
    }
    CalendarInfo createCalendar(const QString& title, const QString& sourceID) override {
        if (failCalendars) throw CalendarError(failCalendars->toStdString());
        CalendarInfo c{QUuid::createUuid().toString(QUuid::WithoutBraces), title, sourceID, true, true};
        calendarList.append(c);
        return c;
    }
};

}  // namespace platform
