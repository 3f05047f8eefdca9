#pragma once

// The iCalendar side shared by the calendar stores that read libical components. Internal to the package.

#include "platform/calendar/CalendarStore.h"

#include <QElapsedTimer>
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

// What one read of a calendar may spend walking all its repeating events together: many rules that each
// stay within their own bound would still hold the thread long. Only the time inside the walks counts: the
// read's other work (a calendar server slow to answer on a busy machine) must not leave every event out.
class WalkBudget {
public:
    bool spent() const { return steps_ > maxSteps || walked() >= walkMilliseconds; }
    // Past even the grace that daily or rarer rules are still given once the budget is spent: a rule of a
    // date that never comes costs libical a search of centuries in one call no walk can cut short.
    bool overrun() const { return walked() >= overrunMilliseconds; }
    void step() { ++steps_; }
    // The bounds of the next walk, at most the given ones.
    int milliseconds(int most) const;
    qint64 stepLimit(qint64 most) const;
    // Around each walk.
    void beginWalk() { walking_.start(); }
    void endWalk();

private:
    qint64 walked() const;

    static constexpr qint64 maxSteps = 2000000;
    static constexpr qint64 walkMilliseconds = 2000;
    static constexpr qint64 overrunMilliseconds = 3000;
    // A daily rule's few occurrences take well under this, but a thread of a busy machine can wait longer
    // than 2 ms for its turn: such a walk was cut after its first occurrence. The overrun still bounds them all.
    static constexpr int minMilliseconds = 50;
    static constexpr qint64 minSteps = 2000;
    QElapsedTimer walking_;
    qint64 walkedBefore_ = 0;
    qint64 steps_ = 0;
};

// Calls `visit` with the start (seconds since the epoch) of every occurrence of `ev` that starts in
// [from, to): its own start, what its rules and RDATEs make, less its EXDATEs. A rule may make nothing for
// ages (an impossible "FREQ=SECONDLY;BYMONTH=1;BYYEARDAY=200"), so the walk is bounded by steps and time
// as well as by the window, and by `budget` when given; false when it was cut short.
bool forEachOccurrence(icalcomponent* ev, const QDateTime& from, const QDateTime& to,
                       const std::function<void(qint64 start)>& visit, WalkBudget* budget = nullptr);

// Takes out of `calendar` every time zone libical could not expand in bounded time and memory: a zone's
// changes are worked out from its rules up to the years asked for, one change per occurrence, so a rule
// more frequent than yearly, or a zone of very many rules or dates, would hold the thread and grow without
// end; a rule of a date that never comes is looked for up to the year 2582 each time. Real zones change a few times a year. Times in a zone taken out read as in a zone of that name the
// system knows, else as floating. Answers how many were taken out.
int dropUnboundedZones(icalcomponent* calendar);

// Hands memory a large calendar held back to the system once it has been freed.
void releaseFreedMemory();

// Writes the fields a save may change into a VEVENT.
void fill(icalcomponent* ev, const CalendarEvent& e);

}  // namespace platform::icalendar
