#pragma once

// The iCalendar side shared by the calendar stores that read libical components. Internal to the package.

#include "platform/calendar/CalendarStore.h"

#include <QStringList>
#include <functional>
#include <memory>

#include <libical/ical.h>

namespace platform::icalendar {

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

QString text(const char* s);
// UTC for a time with a zone or a UTC time; the user's wall clock for a floating one; midnight for a date.
QDateTime toDateTime(icaltimetype t);
icaltimetype fromDateTime(const QDateTime& d);

// One occurrence of a repeating event, named by its UID and original start, the same whether or not the
// occurrence was changed on its own.
QString occurrenceKey(const QString& uid, const QDateTime& originalStart);

// A VEVENT as the store's event. `ownAddresses` are lower-case; an attendee with one of them is the user.
CalendarEvent eventFrom(icalcomponent* ev, const QString& calendarID, const QStringList& ownAddresses = {});

bool repeats(icalcomponent* ev);

// Calls `visit` with the start (seconds since the epoch) of every occurrence of `ev` that starts in
// [from, to): its own start, what its rules and RDATEs make, less its EXDATEs. A rule may make nothing for
// ages (an impossible "FREQ=SECONDLY;BYMONTH=1;BYYEARDAY=200"), so the walk is bounded by steps and time
// as well as by the window; false when it was cut short.
bool forEachOccurrence(icalcomponent* ev, const QDateTime& from, const QDateTime& to,
                       const std::function<void(qint64 start)>& visit);

// Writes the fields a save may change into a VEVENT.
void fill(icalcomponent* ev, const CalendarEvent& e);

}  // namespace platform::icalendar
