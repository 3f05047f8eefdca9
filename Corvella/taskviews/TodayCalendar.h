#pragma once

#include <QDateTime>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <functional>

class QObject;

namespace corvella {

// A meeting as the calendar views show it.
struct CalendarMeeting {
    QString title;
    QDateTime start;
    QDateTime end;
    bool operator==(const CalendarMeeting&) const = default;
};

// The calendar as the Today pane shows it, kept by the app's calendar monitor: the monitor reads the store
// off the interface thread, once per change of the calendar or of its access, and the pane only reads what
// it holds.
class TodayCalendar {
public:
    using Meeting = CalendarMeeting;

    virtual ~TodayCalendar() = default;
    // "calendar_enabled" is on and the store gives full access.
    virtual bool isAuthorized() const = 0;
    // Today's timed meetings the user has not declined, earliest first.
    virtual QList<Meeting> todaysMeetings() const = 0;
    // Follows "calendar_enabled" and the store's access, and reads the calendar again.
    virtual void refresh() = 0;
    // `onChange` runs on the main thread, for as long as `context` lives, after either answer above changed.
    virtual QMetaObject::Connection followChanges(QObject* context, std::function<void()> onChange) = 0;
};

}  // namespace corvella
