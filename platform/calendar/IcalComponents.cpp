#include "platform/calendar/IcalComponents.h"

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
