#include "platform/calendar/IcsCalendarStore.h"

#include "platform/calendar/IcalComponents.h"

#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLoggingCategory>
#include <QSet>
#include <QUuid>
#include <memory>
#include <utility>

Q_LOGGING_CATEGORY(lcIcsCalendar, "com.corvella.calendar.files")

namespace platform {

namespace {

const QString sourceID = QStringLiteral("local");

// A calendar file is read whole, and libical holds about twenty times its size while it does: past these a
// file is not read (a calendar of ten years of busy days is a few megabytes), nor more events listed by one
// read than any day holds.
constexpr qint64 maxFileBytes = 16 << 20;
constexpr qsizetype maxListed = 20000;

// What a read held is handed back to the system when it ends, not kept for the next one.
struct ReleaseAfterRead {
    ~ReleaseAfterRead() { icalendar::releaseFreedMemory(); }
};

// A file without its owner's write bit was marked read-only on purpose, even for a user who could write it.
bool isWritableFile(const QString& path) {
    const QFileInfo info(path);
    return info.isWritable() && info.permissions().testFlag(QFileDevice::WriteOwner);
}

// A calendar file parsed, or an empty calendar when it holds none.
icalendar::Component parseCalendar(const QString& path) {
    if (const qint64 size = QFileInfo(path).size(); size > maxFileBytes) {
        qCWarning(lcIcsCalendar, "a calendar file of %lld bytes is too large to read", size);
        return nullptr;
    }
    const QByteArray data = tessaline::readRecordFile(path).value_or(QByteArray());
    icalendar::Component root(data.isEmpty() ? nullptr : icalparser_parse_string(data.constData()));
    if (root && icalcomponent_isa(root.get()) == ICAL_VCALENDAR_COMPONENT) return root;
    if (root && icalcomponent_isa(root.get()) == ICAL_XROOT_COMPONENT) {
        // Several calendars in one file: the first is taken.
        if (icalcomponent* inner = icalcomponent_get_first_component(root.get(), ICAL_VCALENDAR_COMPONENT))
            return icalendar::Component(icalcomponent_new_clone(inner));
    }
    return nullptr;
}

// A calendar file for reading its events: without the time zones that cannot be worked out in bounds. A file
// that is written back is parsed whole instead (`parseCalendar`), so that it keeps every zone it held.
icalendar::Component readCalendar(const QString& path) {
    icalendar::Component cal = parseCalendar(path);
    if (cal) icalendar::dropUnboundedZones(cal.get());
    return cal;
}

QString calendarTitle(icalcomponent* cal, const QString& fallback) {
    for (icalproperty* p = icalcomponent_get_first_property(cal, ICAL_X_PROPERTY); p;
         p = icalcomponent_get_next_property(cal, ICAL_X_PROPERTY))
        if (qstrcmp(icalproperty_get_x_name(p), "X-WR-CALNAME") == 0) return icalendar::text(icalproperty_get_x(p));
    return fallback;
}

icalcomponent* findEvent(icalcomponent* cal, const QString& id) {
    const QByteArray uid = id.toUtf8();
    for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
        if (const char* u = icalcomponent_get_uid(ev); u && uid == u) return ev;
    return nullptr;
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
    const ReleaseAfterRead release;
    QList<CalendarInfo> out;
    for (const QString& id : calendarIDs()) {
        const QString path = fileOf(id);
        icalendar::Component cal = readCalendar(path);
        out.append(CalendarInfo{id, cal ? calendarTitle(cal.get(), id) : id, sourceID, isWritableFile(path), true});
    }
    return out;
}

std::optional<CalendarEvent> IcsCalendarStore::event(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    const ReleaseAfterRead release;
    for (const QString& calendarID : calendarIDs()) {
        icalendar::Component cal = readCalendar(fileOf(calendarID));
        if (!cal) continue;
        if (icalcomponent* ev = findEvent(cal.get(), id)) return icalendar::eventFrom(ev, calendarID, ownAddresses_);
    }
    return std::nullopt;
}

QList<CalendarEvent> IcsCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    const ReleaseAfterRead release;
    icalendar::WalkBudget budget;
    QList<CalendarEvent> out;
    bool warned = false;
    auto full = [&out, &warned] {
        if (out.size() < maxListed) return false;
        if (!std::exchange(warned, true))
            qCWarning(lcIcsCalendar, "a read of the calendars stopped at %lld events", qlonglong(out.size()));
        return true;
    };
    for (const QString& calendarID : calendarIDs()) {
        if (full()) break;
        icalendar::Component cal = readCalendar(fileOf(calendarID));
        if (!cal) continue;
        // Occurrences moved or changed on their own replace the ones the rule would make.
        QSet<QString> overridden;
        for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
            const icaltimetype rid = icalcomponent_get_recurrenceid(ev);
            if (!icaltime_is_null_time(rid))
                overridden.insert(
                    icalendar::occurrenceKey(icalendar::text(icalcomponent_get_uid(ev)), icalendar::toDateTime(rid)));
        }
        for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev && !full();
             ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
            CalendarEvent e = icalendar::eventFrom(ev, calendarID, ownAddresses_);
            if (!e.start.isValid()) continue;
            if (icalendar::repeats(ev) && icaltime_is_null_time(icalcomponent_get_recurrenceid(ev))) {
                const qint64 length = e.start.secsTo(e.end);
                // An occurrence that began before `from` is not listed, so the walk need not reach back.
                icalendar::forEachOccurrence(
                    ev, from, to,
                    [&](qint64 start) {
                        if (out.size() >= maxListed) return;
                        CalendarEvent occurrence = e;
                        occurrence.start = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
                        occurrence.end = occurrence.start.addSecs(length);
                        occurrence.occurrenceID = icalendar::occurrenceKey(e.id, occurrence.start);
                        if (!overridden.contains(occurrence.occurrenceID)) out.append(occurrence);
                    },
                    &budget);
                continue;
            }
            if (e.start >= from && e.start < to) out.append(e);
        }
    }
    if (budget.spent()) qCWarning(lcIcsCalendar, "repeating events were left out of a read that took too long");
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
        icalendar::Component old = parseCalendar(fileOf(existing->calendarID));
        if (icalcomponent* ev = old ? findEvent(old.get(), saved.id) : nullptr) {
            icalcomponent_remove_component(old.get(), ev);
            icalcomponent_free(ev);
            writeCalendar(old.get(), fileOf(existing->calendarID));
        }
    }
    icalendar::Component cal = parseCalendar(fileOf(saved.calendarID));
    if (!cal) throw CalendarError("the calendar file cannot be read");
    icalcomponent* ev = findEvent(cal.get(), saved.id);
    if (!ev) {
        ev = icalcomponent_new_vevent();
        icalcomponent_set_uid(ev, saved.id.toUtf8().constData());
        icalcomponent_add_component(cal.get(), ev);
    }
    icalendar::fill(ev, saved);
    writeCalendar(cal.get(), fileOf(saved.calendarID));
    return saved.id;
}

void IcsCalendarStore::removeEvent(const QString& id) {
    const auto existing = event(id);
    if (!existing) return;
    const QString path = fileOf(existing->calendarID);
    if (!isWritableFile(path)) throw CalendarError("the calendar is read-only");
    icalendar::Component cal = parseCalendar(path);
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
    icalendar::Component cal(icalcomponent_new_vcalendar());
    icalcomponent_add_property(cal.get(), icalproperty_new_version("2.0"));
    icalcomponent_add_property(cal.get(), icalproperty_new_prodid("-//Corvella//Calendar//EN"));
    icalproperty* name = icalproperty_new_x(title.toUtf8().constData());
    icalproperty_set_x_name(name, "X-WR-CALNAME");
    icalcomponent_add_property(cal.get(), name);
    writeCalendar(cal.get(), fileOf(id));
    return CalendarInfo{id, title, sourceID, true, true};
}

}  // namespace platform
