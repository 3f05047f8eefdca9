#include "platform/calendar/IcalComponents.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QScopeGuard>

#include <malloc.h>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <vector>

Q_LOGGING_CATEGORY(lcRecurrence, "com.corvella.calendar.recurrence")

namespace platform::icalendar {

namespace {

CalendarParticipant::Status statusOf(icalproperty* p) {
    icalparameter* param = icalproperty_get_first_parameter(p, ICAL_PARTSTAT_PARAMETER);
    if (!param) return CalendarParticipant::Status::unknown;
    switch (icalparameter_get_partstat(param)) {
        case ICAL_PARTSTAT_NEEDSACTION:
            return CalendarParticipant::Status::needsAction;
        case ICAL_PARTSTAT_ACCEPTED:
            return CalendarParticipant::Status::accepted;
        case ICAL_PARTSTAT_DECLINED:
            return CalendarParticipant::Status::declined;
        case ICAL_PARTSTAT_TENTATIVE:
            return CalendarParticipant::Status::tentative;
        case ICAL_PARTSTAT_DELEGATED:
            return CalendarParticipant::Status::delegated;
        default:
            return CalendarParticipant::Status::unknown;
    }
}

CalendarParticipant participantFrom(icalproperty* p, const char* value, const QStringList& ownAddresses) {
    CalendarParticipant who;
    who.url = text(value);
    who.status = statusOf(p);
    const QString address =
        who.url.startsWith(QLatin1String("mailto:"), Qt::CaseInsensitive) ? who.url.mid(7) : who.url;
    who.isCurrentUser = ownAddresses.contains(address.trimmed().toLower());
    return who;
}

}  // namespace

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

QDateTime toDateTime(icaltimetype t) {
    if (icaltime_is_null_time(t)) return {};
    if (t.is_date) return QDateTime(QDate(t.year, t.month, t.day), QTime(0, 0));
    if (icaltime_is_utc(t) || t.zone)
        return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(t, t.zone)), Qt::UTC);
    // Floating time: the wall clock where the user is.
    return QDateTime(QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second)).toUTC();
}

icaltimetype fromDateTime(const QDateTime& d) {
    return icaltime_from_timet_with_zone(time_t(d.toSecsSinceEpoch()), 0, icaltimezone_get_utc_timezone());
}

QString occurrenceKey(const QString& uid, const QDateTime& originalStart) {
    return uid + u'/' + originalStart.toUTC().toString(Qt::ISODate);
}

CalendarEvent eventFrom(icalcomponent* ev, const QString& calendarID, const QStringList& ownAddresses) {
    CalendarEvent e;
    e.id = text(icalcomponent_get_uid(ev));
    e.calendarID = calendarID;
    e.title = text(icalcomponent_get_summary(ev));
    e.notes = text(icalcomponent_get_description(ev));
    const icaltimetype start = icalcomponent_get_dtstart(ev);
    e.allDay = start.is_date;
    e.start = toDateTime(start);
    e.end = toDateTime(icalcomponent_get_dtend(ev));
    if (!e.end.isValid()) e.end = e.start;
    icalproperty* transp = icalcomponent_get_first_property(ev, ICAL_TRANSP_PROPERTY);
    e.busy = !transp || icalproperty_get_transp(transp) != ICAL_TRANSP_TRANSPARENT;
    e.location = text(icalcomponent_get_location(ev));
    if (icalproperty* url = icalcomponent_get_first_property(ev, ICAL_URL_PROPERTY))
        e.url = text(icalproperty_get_url(url));
    e.cancelled = icalcomponent_get_status(ev) == ICAL_STATUS_CANCELLED;
    if (icalproperty* org = icalcomponent_get_first_property(ev, ICAL_ORGANIZER_PROPERTY))
        e.organizer = participantFrom(org, icalproperty_get_organizer(org), ownAddresses);
    for (icalproperty* a = icalcomponent_get_first_property(ev, ICAL_ATTENDEE_PROPERTY); a;
         a = icalcomponent_get_next_property(ev, ICAL_ATTENDEE_PROPERTY))
        e.attendees.append(participantFrom(a, icalproperty_get_attendee(a), ownAddresses));
    for (const CalendarParticipant& a : e.attendees)
        if (a.isCurrentUser) {
            e.declined = a.status == CalendarParticipant::Status::declined;
            break;
        }
    const icaltimetype recurrenceID = icalcomponent_get_recurrenceid(ev);
    e.occurrenceID = icaltime_is_null_time(recurrenceID) ? e.id : occurrenceKey(e.id, toDateTime(recurrenceID));
    return e;
}

bool repeats(icalcomponent* ev) {
    return icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY) ||
           icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY);
}

namespace {

// Past these a rule's walk stops: far above what a real calendar's window needs (a minutely rule over two
// days is 2,880 steps), low enough that a hostile rule cannot hold the calendar thread.
constexpr qint64 maxSteps = 200000;
constexpr int maxMilliseconds = 1000;
// Steps libical takes inside one call to find a sub-daily rule's next occurrence: each slice's iterator
// searches at most this many units before its own end stops it.
constexpr qint64 stepsPerSlice = 21600;

// The instant a time stands for, as libical's spans count it: a date is its midnight, a floating time is
// taken as UTC.
qint64 secondsOf(icaltimetype t) {
    t.is_date = 0;
    return qint64(icaltime_as_timet_with_zone(t, t.zone ? t.zone : icaltimezone_get_utc_timezone()));
}

// The time's own clock fields counted as if they were UTC: libical steps sub-daily rules on these.
qint64 fieldSeconds(icaltimetype t) {
    t.is_date = 0;
    t.zone = nullptr;
    return qint64(icaltime_as_timet(t));
}

// Clock fields of `seconds` (counted as by `fieldSeconds`) in `zone`.
icaltimetype fieldTime(qint64 seconds, const icaltimezone* zone) {
    icaltimetype t = icaltime_from_timet_with_zone(time_t(seconds), 0, nullptr);
    t.zone = zone;
    return t;
}

// `instant` as clock fields in the zone of `like` (a floating `like` keeps UTC, as `secondsOf` reads it).
qint64 fieldSecondsAt(qint64 instant, icaltimetype like) {
    if (!like.zone || like.zone == icaltimezone_get_utc_timezone()) return instant;
    icaltimetype t = icaltime_from_timet_with_zone(time_t(instant), 0, icaltimezone_get_utc_timezone());
    return fieldSeconds(icaltime_convert_to_zone(t, const_cast<icaltimezone*>(like.zone)));
}

struct Walk {
    icaltimetype dtstart;
    qint64 from = 0, to = 0;
    std::vector<icaltimetype> excluded;
    const std::function<void(qint64)>* visit = nullptr;
    WalkBudget* budget = nullptr;
    QDeadlineTimer deadline{maxMilliseconds};
    qint64 stepLimit = maxSteps;
    qint64 steps = 0;

    bool spent() const { return steps > stepLimit || deadline.hasExpired(); }
    void step() {
        ++steps;
        if (budget) budget->step();
    }

    bool isExcluded(icaltimetype t) const {
        const qint64 at = secondsOf(t);
        for (const icaltimetype& x : excluded) {
            if (x.is_date ? (x.year == t.year && x.month == t.month && x.day == t.day) : secondsOf(x) == at)
                return true;
        }
        return false;
    }

    // An occurrence a rule or an RDATE made; the event's own start is listed once, on its own.
    void offer(icaltimetype t) {
        const qint64 at = secondsOf(t);
        if (at < from || at >= to || icaltime_compare(t, dtstart) == 0 || isExcluded(t)) return;
        (*visit)(at);
    }

    // Runs `rule` from `start`; false when the walk is spent. `counted` carries a COUNT across slices.
    bool run(const icalrecurrencetype& rule, icaltimetype start, int count, int* counted,
             std::optional<icaltimetype> skipTo = std::nullopt) {
        icalrecur_iterator* it = icalrecur_iterator_new(rule, start);
        if (!it) return true;
        if (skipTo) icalrecur_iterator_set_start(it, *skipTo);
        bool goOn = true;
        for (icaltimetype t = icalrecur_iterator_next(it); !icaltime_is_null_time(t); t = icalrecur_iterator_next(it)) {
            step();
            if (count > 0 && ++*counted > count) break;
            if (secondsOf(t) >= to) break;
            offer(t);
            if (spent()) {
                goOn = false;
                break;
            }
        }
        icalrecur_iterator_free(it);
        return goOn && !spent();
    }
};

qint64 unitSeconds(icalrecurrencetype_frequency freq) {
    switch (freq) {
        case ICAL_SECONDLY_RECURRENCE:
            return 1;
        case ICAL_MINUTELY_RECURRENCE:
            return 60;
        case ICAL_HOURLY_RECURRENCE:
            return 3600;
        default:
            return 0;
    }
}

// libical only gives up its search for a rule's next occurrence at UNTIL (or in the year 2582): every
// iterator gets an UNTIL no later than the window's end. A sub-daily rule whose other parts rarely or
// never match (SECONDLY with BYYEARDAY) would still search a second at a time up to there, so it is run in
// slices of the window, each with its own UNTIL, and the budget is looked at between them.
bool expandRule(Walk& walk, icalrecurrencetype rule) {
    const icaltimetype& dtstart = walk.dtstart;
    const icaltimetype end = fieldTime(fieldSecondsAt(walk.to, dtstart), dtstart.zone);
    if (icaltime_is_null_time(rule.until) || icaltime_compare(rule.until, end) > 0) rule.until = end;
    const int count = rule.count;
    int counted = 0;
    const qint64 unit = unitSeconds(rule.freq);
    if (unit == 0) {
        // Without a COUNT, nothing before the window needs walking through.
        std::optional<icaltimetype> skipTo;
        if (count == 0 && walk.from > secondsOf(dtstart))
            skipTo = fieldTime(fieldSecondsAt(walk.from, dtstart), dtstart.zone);
        return walk.run(rule, dtstart, count, &counted, skipTo);
    }
    const qint64 step = unit * std::max<qint64>(1, rule.interval);
    const qint64 first = fieldSeconds(dtstart);
    // A COUNT counts from the first occurrence, so such a rule is walked from there.
    qint64 at = first;
    if (count == 0) {
        // A day before the window, for the clock changes between the fields and the instant.
        const qint64 from = fieldSecondsAt(walk.from, dtstart) - 86400;
        if (from > first) at = first + (from - first) / step * step;
    }
    const qint64 last = fieldSecondsAt(walk.to, dtstart) + 86400;
    const qint64 slice = std::max<qint64>(1, stepsPerSlice * unit / step) * step;
    rule.count = 0;
    for (; at < last; at += slice) {
        if (walk.spent()) return false;
        icalrecurrencetype part = rule;
        const icaltimetype sliceEnd = fieldTime(at + slice - 1, dtstart.zone);
        if (icaltime_compare(sliceEnd, part.until) < 0) part.until = sliceEnd;
        if (!walk.run(part, fieldTime(at, dtstart.zone), count, &counted)) return false;
        if ((count > 0 && counted > count) || icaltime_compare(part.until, rule.until) >= 0) break;
    }
    return true;
}

}  // namespace

void WalkBudget::endWalk() {
    walkedBefore_ += walking_.elapsed();
    walking_.invalidate();
}

qint64 WalkBudget::walked() const {
    return walkedBefore_ + (walking_.isValid() ? walking_.elapsed() : 0);
}

// What is left of the read's budget, but never less than a walk of a daily or rarer rule takes, so that
// such events after many costly ones are still listed.
int WalkBudget::milliseconds(int most) const {
    return int(std::clamp<qint64>(walkMilliseconds - walked(), minMilliseconds, most));
}

qint64 WalkBudget::stepLimit(qint64 most) const {
    return std::clamp<qint64>(maxSteps - steps_, minSteps, most);
}

bool forEachOccurrence(icalcomponent* ev, const QDateTime& from, const QDateTime& to,
                       const std::function<void(qint64 start)>& visit, WalkBudget* budget) {
    Walk walk;
    walk.dtstart = icalcomponent_get_dtstart(ev);
    if (icaltime_is_null_time(walk.dtstart) || from >= to) return true;
    walk.from = from.toSecsSinceEpoch();
    walk.to = to.toSecsSinceEpoch();
    walk.visit = &visit;
    walk.budget = budget;
    if (budget) {
        walk.deadline.setRemainingTime(budget->milliseconds(maxMilliseconds));
        walk.stepLimit = budget->stepLimit(maxSteps);
        budget->beginWalk();
    }
    const auto ended = qScopeGuard([budget] {
        if (budget) budget->endWalk();
    });
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_EXDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_EXDATE_PROPERTY))
        walk.excluded.push_back(icalproperty_get_exdate(p));
    const qint64 own = secondsOf(walk.dtstart);
    if (own >= walk.from && own < walk.to && !walk.isExcluded(walk.dtstart)) visit(own);
    bool complete = true;
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY); p && complete;
         p = icalcomponent_get_next_property(ev, ICAL_RRULE_PROPERTY)) {
        const icalrecurrencetype rule = icalproperty_get_rrule(p);
        if (rule.freq == ICAL_NO_RECURRENCE) continue;
        // Once the read's budget is gone, a rule more frequent than daily is not begun: merely setting one up
        // over a year of days costs more than the little each walk is still given. A second later no rule is.
        if (budget && ((budget->spent() && unitSeconds(rule.freq) != 0) || budget->overrun())) {
            complete = false;
            break;
        }
        complete = expandRule(walk, rule);
    }
    for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY); p;
         p = icalcomponent_get_next_property(ev, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype rdate = icalproperty_get_rdate(p);
        walk.offer(icaltime_is_null_time(rdate.time) ? rdate.period.start : rdate.time);
    }
    // A read's budget running out is told once, by the read.
    if (!complete && !(budget && budget->spent()))
        qCWarning(lcRecurrence, "a repeating event's rule was cut short after %lld steps", walk.steps);
    return complete;
}

namespace {

// Far above a real zone: one with its whole history written out has a few hundred observances and dates.
constexpr int maxObservances = 500;
constexpr int maxZoneDates = 2000;

qsizetype listed(const short* values, int size) {
    qsizetype n = 0;
    while (n < size && values[n] != ICAL_RECURRENCE_ARRAY_MAX) ++n;
    return n;
}

// Whether a yearly rule has a date in a month of `longest` days in some year: a day of the month it names that
// the month has, on a weekday it names in the place it names ("1SU": days 1 to 7).
bool occursInMonthOf(const icalrecurrencetype& r, int longest) {
    std::array<bool, 32> days{};
    const qsizetype monthDays = listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE);
    for (int day = 1; day <= longest; ++day) days[size_t(day)] = monthDays == 0;
    for (qsizetype i = 0; i < monthDays; ++i) {
        const int given = r.by_month_day[i];
        const int day = given > 0 ? given : longest + 1 + given;
        if (day >= 1 && day <= longest) days[size_t(day)] = true;
    }
    const qsizetype weekdays = listed(r.by_day, ICAL_BY_DAY_SIZE);
    if (weekdays == 0) return std::find(days.begin(), days.end(), true) != days.end();
    for (qsizetype i = 0; i < weekdays; ++i) {
        const int place = icalrecurrencetype_day_position(r.by_day[i]);
        // Without a place, a day of the month falls on every weekday over the years.
        const int first = place == 0 ? 1 : place > 0 ? 7 * (place - 1) + 1 : longest + 1 - 7 * -place;
        const int last = place == 0 ? longest : place > 0 ? 7 * place : longest - 7 * (-place - 1);
        for (int day = std::max(first, 1); day <= std::min(last, longest); ++day)
            if (days[size_t(day)]) return true;
    }
    return false;
}

// The same for the month `month` (1 to 12), February of either length.
bool occursInMonth(const icalrecurrencetype& r, int month) {
    if (month == 2) return occursInMonthOf(r, 28) || occursInMonthOf(r, 29);
    return occursInMonthOf(r, month == 4 || month == 6 || month == 9 || month == 11 ? 30 : 31);
}

// Whether a yearly rule has a date at all: libical looks for the next date of one that has none (February
// 30th, a sixth Sunday) year after year up to 2582, a tenth of a second and more each time a zone is worked out.
bool occurs(const icalrecurrencetype& r) {
    const qsizetype months = listed(r.by_month, ICAL_BY_MONTH_SIZE);
    if (months == 0) {
        // A place among the weekdays of the whole year ("-1SU": the year's last Sunday).
        for (qsizetype i = 0; i < listed(r.by_day, ICAL_BY_DAY_SIZE); ++i) {
            const int place = icalrecurrencetype_day_position(r.by_day[i]);
            if (place != 0 && (std::abs(place) > 53 || listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE))) return false;
        }
        for (int month = 1; month <= 12; ++month)
            if (occursInMonth(r, month)) return true;
        return false;
    }
    for (qsizetype i = 0; i < months; ++i)
        if (r.by_month[i] >= 1 && r.by_month[i] <= 12 && occursInMonth(r, r.by_month[i])) return true;
    return false;
}

// A yearly rule naming at most a week of days in a month or two, as the rules of real zones do, that has a date.
bool isZoneRule(const icalrecurrencetype& r) {
    if (r.freq != ICAL_YEARLY_RECURRENCE || r.rscale) return false;
    if (listed(r.by_second, ICAL_BY_SECOND_SIZE) || listed(r.by_minute, ICAL_BY_MINUTE_SIZE) ||
        listed(r.by_hour, ICAL_BY_HOUR_SIZE) || listed(r.by_year_day, ICAL_BY_YEARDAY_SIZE) ||
        listed(r.by_week_no, ICAL_BY_WEEKNO_SIZE) || listed(r.by_set_pos, ICAL_BY_SETPOS_SIZE))
        return false;
    return listed(r.by_month, ICAL_BY_MONTH_SIZE) <= 2 && listed(r.by_day, ICAL_BY_DAY_SIZE) <= 7 &&
           listed(r.by_month_day, ICAL_BY_MONTHDAY_SIZE) <= 7 && occurs(r);
}

bool isBoundedZone(icalcomponent* zone) {
    int observances = 0, dates = 0;
    for (icalcomponent* o = icalcomponent_get_first_component(zone, ICAL_ANY_COMPONENT); o;
         o = icalcomponent_get_next_component(zone, ICAL_ANY_COMPONENT)) {
        if (++observances > maxObservances) return false;
        for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_RRULE_PROPERTY); p;
             p = icalcomponent_get_next_property(o, ICAL_RRULE_PROPERTY))
            if (!isZoneRule(icalproperty_get_rrule(p))) return false;
        for (icalproperty* p = icalcomponent_get_first_property(o, ICAL_RDATE_PROPERTY); p;
             p = icalcomponent_get_next_property(o, ICAL_RDATE_PROPERTY))
            if (++dates > maxZoneDates) return false;
    }
    return true;
}

}  // namespace

int dropUnboundedZones(icalcomponent* calendar) {
    std::vector<icalcomponent*> unbounded;
    for (icalcomponent* zone = icalcomponent_get_first_component(calendar, ICAL_VTIMEZONE_COMPONENT); zone;
         zone = icalcomponent_get_next_component(calendar, ICAL_VTIMEZONE_COMPONENT))
        if (!isBoundedZone(zone)) unbounded.push_back(zone);
    for (icalcomponent* zone : unbounded) {
        icalcomponent_remove_component(calendar, zone);
        icalcomponent_free(zone);
    }
    if (!unbounded.empty())
        qCWarning(lcRecurrence, "%d time zone(s) of a calendar set aside: their rules cannot be worked out in bounds",
                  int(unbounded.size()));
    return int(unbounded.size());
}

void releaseFreedMemory() {
    malloc_trim(0);
}

void fill(icalcomponent* ev, const CalendarEvent& e) {
    auto replace = [ev](icalproperty_kind kind, icalproperty* value) {
        while (icalproperty* old = icalcomponent_get_first_property(ev, kind)) {
            icalcomponent_remove_property(ev, old);
            icalproperty_free(old);
        }
        icalcomponent_add_property(ev, value);
    };
    replace(ICAL_SUMMARY_PROPERTY, icalproperty_new_summary(e.title.toUtf8().constData()));
    replace(ICAL_DTSTART_PROPERTY, icalproperty_new_dtstart(fromDateTime(e.start)));
    replace(ICAL_DTEND_PROPERTY, icalproperty_new_dtend(fromDateTime(e.end)));
    replace(ICAL_DESCRIPTION_PROPERTY, icalproperty_new_description(e.notes.toUtf8().constData()));
    replace(ICAL_TRANSP_PROPERTY, icalproperty_new_transp(e.busy ? ICAL_TRANSP_OPAQUE : ICAL_TRANSP_TRANSPARENT));
    replace(ICAL_DTSTAMP_PROPERTY, icalproperty_new_dtstamp(fromDateTime(QDateTime::currentDateTimeUtc())));
}

}  // namespace platform::icalendar
