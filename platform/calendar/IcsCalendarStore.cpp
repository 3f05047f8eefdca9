#include "platform/calendar/IcsCalendarStore.h"

#include "TessalineUtils/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QSet>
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

// The time of one occurrence as its RECURRENCE-ID names it, in one form for both sides of the match.
QString occurrenceKey(const QString& uid, const QDateTime& originalStart) {
    return uid + u'/' + originalStart.toUTC().toString(Qt::ISODate);
}

CalendarEvent eventFrom(icalcomponent* ev, const QString& calendarID, const QStringList& ownAddresses = {}) {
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

struct Expansion {
    CalendarEvent master;
    qint64 length = 0;  // seconds
    QDateTime from, to;
    const QSet<QString>* overridden = nullptr;
    QList<CalendarEvent>* out = nullptr;
};

void addOccurrence(icalcomponent*, icaltime_span* span, void* data) {
    auto* x = static_cast<Expansion*>(data);
    CalendarEvent e = x->master;
    e.start = QDateTime::fromSecsSinceEpoch(qint64(span->start), Qt::UTC);
    e.end = e.start.addSecs(x->length);
    e.occurrenceID = occurrenceKey(e.id, e.start);
    if (e.start < x->from || e.start >= x->to || x->overridden->contains(e.occurrenceID)) return;
    x->out->append(e);
}

bool repeats(icalcomponent* ev) {
    return icalcomponent_get_first_property(ev, ICAL_RRULE_PROPERTY) ||
           icalcomponent_get_first_property(ev, ICAL_RDATE_PROPERTY);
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

IcsCalendarStore::IcsCalendarStore(QString folder, QStringList ownAddresses) : folder_(std::move(folder)) {
    for (const QString& a : ownAddresses) ownAddresses_ << a.trimmed().toLower();
}

IcsCalendarStore::~IcsCalendarStore() = default;

void IcsCalendarStore::observeChanges(std::function<void()> onChange) {
    stopObserving();
    watcher_ = std::make_unique<QFileSystemWatcher>();
    auto rewatch = [this] {
        // Editors replace files rather than write them in place: watch whatever is there now.
        if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
        for (const QString& id : calendarIDs()) watcher_->addPath(fileOf(id));
    };
    watcher_->addPath(folder_);
    rewatch();
    QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(), [rewatch, onChange] {
        rewatch();
        onChange();
    });
    QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(), [rewatch, onChange] {
        rewatch();
        onChange();
    });
}

void IcsCalendarStore::stopObserving() {
    watcher_.reset();
}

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
        if (icalcomponent* ev = findEvent(cal.get(), id)) return eventFrom(ev, calendarID, ownAddresses_);
    }
    return std::nullopt;
}

QList<CalendarEvent> IcsCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    QList<CalendarEvent> out;
    for (const QString& calendarID : calendarIDs()) {
        Component cal = readCalendar(fileOf(calendarID));
        if (!cal) continue;
        // Occurrences moved or changed on their own replace the ones the rule would make.
        QSet<QString> overridden;
        for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
            const icaltimetype rid = icalcomponent_get_recurrenceid(ev);
            if (!icaltime_is_null_time(rid))
                overridden.insert(occurrenceKey(text(icalcomponent_get_uid(ev)), toDateTime(rid)));
        }
        for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
            CalendarEvent e = eventFrom(ev, calendarID, ownAddresses_);
            if (!e.start.isValid()) continue;
            if (repeats(ev) && icaltime_is_null_time(icalcomponent_get_recurrenceid(ev))) {
                Expansion x{e, e.start.secsTo(e.end), from, to, &overridden, &out};
                // An occurrence that began before `from` is not listed, so the span need not reach back.
                icalcomponent_foreach_recurrence(ev, fromDateTime(from), fromDateTime(to), &addOccurrence, &x);
                continue;
            }
            if (e.start >= from && e.start < to) out.append(e);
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
