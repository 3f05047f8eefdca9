#include "platform/calendar/IcsCalendarStore.h"

#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <memory>

#include <libical/ical.h>

namespace platform {

namespace {

const QString sourceID = QStringLiteral("local");

// A file without its owner's write bit was marked read-only on purpose, even for a user who could write it.
bool isWritableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isWritable() && info.permissions().testFlag(QFileDevice::WriteOwner);
}

struct ComponentFree {
    void operator()(icalcomponent* c) const { icalcomponent_free(c); }
};
using Component = std::unique_ptr<icalcomponent, ComponentFree>;

QString text(const char* s) {
    return s ? QString::fromUtf8(s) : QString();
}

// A calendar file parsed, or an empty calendar when it holds none.
Component readCalendar(const QString& path) {
    QFile file(path);
    QByteArray data;
    if (file.open(QIODevice::ReadOnly)) data = file.readAll();
    Component root(data.isEmpty() ? nullptr : icalparser_parse_string(data.constData()));
    if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) return root;
    if (root && icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        // Several calendars in one file: the first is taken.
        if (icalcomponent* inner = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            return Component(icalcomponent_new_clone(inner));
    }
    return nullptr;
}

QString calendarTitle(icalcomponent* cal, const QString& fallback) {
    for (icalproperty* p = icalcomponent_get_first_property(cal, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(cal, ICAL_X_PROPERTY))
        if (qstrcmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0) return text(icalproperty_get_x(p));
    return fallback;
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

CalendarEvent eventFrom(icalcomponent* ev, const QString& calendarID) {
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
    return e;
}

icalcomponent* findEvent(icalcomponent* cal, const QString& id) {
    const QByteArray uid = id.toUtf8();
    for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
        if (const char* u = icalcomponent_get_uid(ev); u && uid == u) return ev;
    return nullptr;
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

void writeCalendar(icalcomponent* cal, const QString& path) {
    char* ics = icalcomponent_as_ical_string_r(cal);
    const QByteArray data(ics);
    icalmemory_free_buffer(ics);
    if (auto error = tessaline::writeFileAtomically(path, data, 0600)) throw CalendarError(error->toStdString());
}

}  // namespace

IcsCalendarStore::IcsCalendarStore(QString folder) : folder_(std::move(folder)) {}

QString IcsCalendarStore::defaultFolder() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Calendars");
}

QString IcsCalendarStore::fileOf(const QString& calendarID) const {
    return folder_ + u'/' + calendarID + QStringLiteral(".ics");
}

QStringList IcsCalendarStore::calendarIDs() const {
    QStringList ids;
    for (const QFileInfo& f : QDir(folder_).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name))
        ids.append(f.completeBaseName());
    return ids;
}

CalendarAuthorization IcsCalendarStore::authorization() const {
    if (!tessaline::Paths::makePrivateFolder(folder_)) return CalendarAuthorization::denied;
    return QFileInfo(folder_).isWritable() ? CalendarAuthorization::fullAccess : CalendarAuthorization::denied;
}

QList<CalendarSource> IcsCalendarStore::sources() const {
    return {CalendarSource{sourceID, CalendarSource::Kind::local, QStringLiteral("On this computer")}};
}

QList<CalendarInfo> IcsCalendarStore::calendars() const {
    QList<CalendarInfo> out;
    for (const QString& id : calendarIDs()) {
        const QString path = fileOf(id);
        Component cal = readCalendar(path);
        out.append(CalendarInfo{id, cal ? calendarTitle(cal.get(), id) : id, sourceID, isWritableFile(path), true});
    }
    return out;
}

std::optional<CalendarEvent> IcsCalendarStore::event(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    for (const QString& calendarID : calendarIDs()) {
        Component cal = readCalendar(fileOf(calendarID));
        if (!cal) continue;
        if (icalcomponent* ev = findEvent(cal.get(), id)) return eventFrom(ev, calendarID);
    }
    return std::nullopt;
}

QList<CalendarEvent> IcsCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    QList<CalendarEvent> out;
    for (const QString& calendarID : calendarIDs()) {
        Component cal = readCalendar(fileOf(calendarID));
        if (!cal) continue;
        for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
            CalendarEvent e = eventFrom(ev, calendarID);
            if (e.start.isValid() && e.start >= from && e.start < to) out.append(e);
        }
    }
    return out;
}

QString IcsCalendarStore::saveEvent(const CalendarEvent& event) {
    const auto target = calendar(event.calendarID);
    if (!target) throw CalendarError("no such calendar");
    if (!target->writable) throw CalendarError("the calendar is read-only");
    CalendarEvent saved = event;
    if (saved.id.isEmpty()) saved.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();

    // An event that lies in another calendar leaves it, keeping its identifier.
    if (auto existing = this->event(saved.id); existing && existing->calendarID != saved.calendarID) {
        Component old = readCalendar(fileOf(existing->calendarID));
        if (icalcomponent* ev = old ? findEvent(old.get(), saved.id) : nullptr) {
            icalcomponent_remove_component(old.get(), ev);
            icalcomponent_free(ev);
            writeCalendar(old.get(), fileOf(existing->calendarID));
        }
    }
    Component cal = readCalendar(fileOf(saved.calendarID));
    if (!cal) throw CalendarError("the calendar file cannot be read");
    icalcomponent* ev = findEvent(cal.get(), saved.id);
    if (!ev) {
        ev = icalcomponent_new_vevent();
        icalcomponent_set_uid(ev, saved.id.toUtf8().constData());
        icalcomponent_add_component(cal.get(), ev);
    }
    fill(ev, saved);
    writeCalendar(cal.get(), fileOf(saved.calendarID));
    return saved.id;
}

void IcsCalendarStore::removeEvent(const QString& id) {
    const auto existing = event(id);
    if (!existing) return;
    const QString path = fileOf(existing->calendarID);
    if (!isWritableFile(path)) throw CalendarError("the calendar is read-only");
    Component cal = readCalendar(path);
    if (icalcomponent* ev = cal ? findEvent(cal.get(), id) : nullptr) {
        icalcomponent_remove_component(cal.get(), ev);
        icalcomponent_free(ev);
        writeCalendar(cal.get(), path);
    }
}

CalendarInfo IcsCalendarStore::createCalendar(const QString& title, const QString& source) {
    if (source != sourceID) throw CalendarError("no such source");
    if (!tessaline::Paths::makePrivateFolder(folder_)) throw CalendarError("the calendar folder cannot be made");
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Corvella//Calendar//EN"));
    icalproperty* name = icalproperty_new_x(title.toUtf8().constData());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), name);
    writeCalendar(cal.get(), fileOf(id));
    return CalendarInfo{id, title, sourceID, true, true};
}

}  // namespace platform
