#include "platform/calendar/EdsCalendarStore.h"

#include "platform/calendar/IcalComponents.h"
#include "platform/calendar/IcsCalendarStore.h"
#include "platform/dbus/PrivateSessionBus.h"

#include <QLoggingCategory>
#include <QSet>
#include <QThread>
#include <QUuid>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stop_token>
#include <thread>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#undef signals
#include <libecal/libecal.h>

Q_LOGGING_CATEGORY(lcEdsCalendar, "com.fernhall.tessaline.EdsCalendarStore")

namespace platform {

namespace {

struct EdsUnref {
    void operator()(gpointer p) const {
        if (p) g_object_unref(p);
    }
};
template <typename T>
using EdsObject = std::unique_ptr<T, EdsUnref>;

// Opening a calendar without waiting for its backend to be online.
constexpr guint32 edsNoWait = guint32(-1);

struct EdsError {
    GError* error = nullptr;
    ~EdsError() { g_clear_error(&error); }
    QString text() const { return error ? QString::fromUtf8(error->message) : QStringLiteral("unknown error"); }
};

QString edsText(gchar* owned) {
    QString s = QString::fromUtf8(owned);
    g_free(owned);
    return s;
}

std::vector<EdsObject<ESource>> edsSources(ESourceRegistry* registry, const char* extension) {
    std::vector<EdsObject<ESource>> out;
    GList* list = e_source_registry_list_enabled(registry, extension);
    for (GList* l = list; l; l = l->next) out.emplace_back(E_SOURCE(l->data));  // takes the list's reference
    g_list_free(list);
    return out;
}

QString edsBackendName(ESource* source) {
    if (!e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) return {};
    auto* backend = E_SOURCE_BACKEND(e_source_get_extension(source, E_SOURCE_EXTENSION_CALENDAR));
    return edsText(e_source_backend_dup_backend_name(backend));
}

CalendarSource::Kind edsSourceKind(const QString& backend) {
    if (backend == u"local") return CalendarSource::Kind::local;
    if (backend == u"caldav" || backend == u"google" || backend == u"webdav-notes") return CalendarSource::Kind::calDAV;
    if (backend == u"ews" || backend == u"exchange" || backend == u"microsoft365")
        return CalendarSource::Kind::exchange;
    if (backend == u"webcal" || backend == u"http") return CalendarSource::Kind::subscribed;
    if (backend == u"contacts") return CalendarSource::Kind::birthdays;
    return CalendarSource::Kind::other;
}

icalcomponent* edsNative(ICalComponent* c) {
    return static_cast<icalcomponent*>(i_cal_object_get_native(I_CAL_OBJECT(c)));
}

icaltimetype edsNativeTime(ICalTime* t) {
    return *static_cast<icaltimetype*>(i_cal_object_get_native(I_CAL_OBJECT(t)));
}

// The event itself out of what the server answers for a UID: a VEVENT, or a VCALENDAR holding the event and
// its separately changed occurrences.
icalcomponent* edsMasterEvent(icalcomponent* c) {
    if (icalcomponent_isa(c) == ICAL_VEVENT_COMPONENT) return c;
    icalcomponent* first = nullptr;
    for (icalcomponent* ev = icalcomponent_get_first_component(c, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(c, ICAL_VEVENT_COMPONENT)) {
        if (icaltime_is_null_time(icalcomponent_get_recurrenceid(ev))) return ev;
        if (!first) first = ev;
    }
    return first;
}

// A cancellable that cancels itself once `limit` has passed: what the server has not answered by then is not
// waited for.
class EdsDeadline {
public:
    explicit EdsDeadline(std::chrono::milliseconds limit)
        : cancel_(g_cancellable_new()), timer_([cancel = cancel_.get(), limit](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              if (!wake.wait_for(lock, stop, limit, [] { return false; }) && !stop.stop_requested()) {
                  qCWarning(lcEdsCalendar, "the calendar server did not answer in time");
                  g_cancellable_cancel(cancel);
              }
          }) {}
    GCancellable* cancellable() const { return cancel_.get(); }

private:
    EdsObject<GCancellable> cancel_;
    std::jthread timer_;
};

// How long a reading of the events waits for the server.
constexpr std::chrono::seconds edsReadLimit{10};

// One calendar being opened for watching; the cancellable tells whether its store still waits for it.
struct EdsWatchCall {
    EdsObject<GCancellable> cancel;
    EdsCalendarStore::Private* d;
};

struct EdsInstanceRead {
    QString calendarID;
    QStringList addresses;
    QDateTime from, to;
    QList<CalendarEvent>* out;
    icalendar::WalkBudget* budget;
};

gboolean edsAddInstance(ICalComponent* icomp, ICalTime* start, ICalTime* end, gpointer data, GCancellable*, GError**) {
    auto* read = static_cast<EdsInstanceRead*>(data);
    icalcomponent* native = edsNative(icomp);
    CalendarEvent e = icalendar::eventFrom(native, read->calendarID, read->addresses);
    e.start = icalendar::toDateTime(edsNativeTime(start));
    e.end = end ? icalendar::toDateTime(edsNativeTime(end)) : QDateTime();
    if (!e.end.isValid()) e.end = e.start;
    e.allDay = i_cal_time_is_date(start);
    if (icalendar::repeats(native) && icaltime_is_null_time(icalcomponent_get_recurrenceid(native)))
        e.occurrenceID = icalendar::occurrenceKey(e.id, e.start);
    // The server lists what overlaps the window; the store lists what starts in it.
    if (e.start.isValid() && e.start >= read->from && e.start < read->to) read->out->append(e);
    return TRUE;
}

// The zones the components name, from the calendar's own, added to `cal` so that their times resolve there.
void edsAddZones(ECalClient* client, icalcomponent* cal, GCancellable* cancel) {
    std::set<QByteArray> tzids;
    for (icalcomponent* ev = icalcomponent_get_first_component(cal, ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(cal, ICAL_VEVENT_COMPONENT))
        for (icalproperty* p = icalcomponent_get_first_property(ev, ICAL_ANY_PROPERTY); p;
             p = icalcomponent_get_next_property(ev, ICAL_ANY_PROPERTY))
            if (icalparameter* tzid = icalproperty_get_first_parameter(p, ICAL_TZID_PARAMETER))
                tzids.insert(QByteArray(icalparameter_get_tzid(tzid)));
    for (const QByteArray& tzid : tzids) {
        if (icalcomponent_get_timezone(cal, tzid.constData())) continue;
        ICalTimezone* zone = nullptr;  // the client's own
        if (!e_cal_client_get_timezone_sync(client, tzid.constData(), &zone, cancel, nullptr) || !zone) continue;
        auto* native = static_cast<icaltimezone*>(i_cal_object_get_native(I_CAL_OBJECT(zone)));
        if (icalcomponent* vtimezone = native ? icaltimezone_get_component(native) : nullptr)
            icalcomponent_add_component(cal, icalcomponent_new_clone(vtimezone));
    }
}

// A repeating event's occurrences, walked as the calendar files' are: libecal walks each rule from its first
// occurrence without a bound, and a rule that never matches would hold this thread for good.
void edsAddOccurrences(ECalClient* client, ICalComponent* master, EdsInstanceRead& read, GCancellable* cancel) {
    const QByteArray uid = icalcomponent_get_uid(edsNative(master));
    // The event as the server has it, with its occurrences moved on their own.
    icalendar::Component cal(icalcomponent_new_vcalendar());
    GSList* found = nullptr;
    if (e_cal_client_get_objects_for_uid_sync(client, uid.constData(), &found, cancel, nullptr) && found) {
        for (GSList* l = found; l; l = l->next)
            icalcomponent_add_component(
                cal.get(),
                icalcomponent_new_clone(edsNative(e_cal_component_get_icalcomponent(E_CAL_COMPONENT(l->data)))));
        g_slist_free_full(found, g_object_unref);
    } else {
        icalcomponent_add_component(cal.get(), icalcomponent_new_clone(edsNative(master)));
    }
    edsAddZones(client, cal.get(), cancel);
    icalendar::dropUnboundedZones(cal.get());
    QSet<QString> moved;
    icalcomponent* series = nullptr;
    for (icalcomponent* ev = icalcomponent_get_first_component(cal.get(), ICAL_VEVENT_COMPONENT); ev;
         ev = icalcomponent_get_next_component(cal.get(), ICAL_VEVENT_COMPONENT)) {
        CalendarEvent e = icalendar::eventFrom(ev, read.calendarID, read.addresses);
        if (e.occurrenceID == e.id) {
            series = ev;
            continue;
        }
        moved.insert(e.occurrenceID);
        if (e.start.isValid() && e.start >= read.from && e.start < read.to) read.out->append(e);
    }
    if (!series) return;
    const CalendarEvent e = icalendar::eventFrom(series, read.calendarID, read.addresses);
    if (!e.start.isValid()) return;
    const qint64 length = e.start.secsTo(e.end);
    icalendar::forEachOccurrence(series, read.from, read.to, [&](qint64 start) {
        CalendarEvent occurrence = e;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(start, Qt::UTC);
        // A day-long event starts at midnight where the user is, as its own start does.
        occurrence.start = e.allDay ? QDateTime(at.date(), QTime(0, 0)) : at;
        occurrence.end = occurrence.start.addSecs(length);
        occurrence.occurrenceID = icalendar::occurrenceKey(e.id, occurrence.start);
        if (!moved.contains(occurrence.occurrenceID)) read.out->append(occurrence);
    }, read.budget);
}

}  // namespace

struct EdsCalendarStore::Private {
    struct Reader {
        EdsObject<ECalClient> client;
        QStringList addresses;  // the calendar's own account address, lower-case
    };

    EdsObject<ESourceRegistry> registry;
    mutable std::mutex mutex;
    mutable std::map<QString, Reader> readers;  // by calendar uid; never erased, so entries stay put

    // Main thread only.
    std::function<void()> onChange;
    EdsObject<GCancellable> watching;
    std::vector<EdsObject<ECalClient>> watchClients;
    std::vector<EdsObject<ECalClientView>> views;
    std::vector<gulong> registryHandlers;

    QString uidOf(ESource* source) const { return QString::fromUtf8(e_source_get_uid(source)); }

    const Reader* reader(ESource* source) const {
        const QString uid = uidOf(source);
        std::lock_guard lock(mutex);
        if (auto it = readers.find(uid); it != readers.end()) return &it->second;
        EdsError error;
        // No wait for a remote calendar to come online (that wait needs this thread's main loop): until it
        // does, its cached events are read.
        auto* client = E_CAL_CLIENT(
            e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, edsNoWait, nullptr, &error.error));
        if (!client) {
            qCWarning(lcEdsCalendar, "a calendar cannot be opened: %s", qPrintable(error.text()));
            return nullptr;
        }
        Reader r{EdsObject<ECalClient>(client), {}};
        gchar* address = nullptr;
        if (e_client_get_backend_property_sync(E_CLIENT(client), E_CAL_BACKEND_PROPERTY_CAL_EMAIL_ADDRESS, &address,
                                               nullptr, nullptr)) {
            const QString a = edsText(address).trimmed().toLower();
            if (!a.isEmpty()) r.addresses << a;
        }
        return &readers.emplace(uid, std::move(r)).first->second;
    }

    const Reader* reader(const QString& calendarID) const {
        if (calendarID.isEmpty()) return nullptr;
        EdsObject<ESource> source(e_source_registry_ref_source(registry.get(), calendarID.toUtf8().constData()));
        if (!source || !e_source_has_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR)) return nullptr;
        return reader(source.get());
    }

    // The user's own addresses from the mail identities.
    QStringList identities() const {
        QStringList out;
        for (const auto& s : edsSources(registry.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY)) {
            auto* identity = E_SOURCE_MAIL_IDENTITY(e_source_get_extension(s.get(), E_SOURCE_EXTENSION_MAIL_IDENTITY));
            const QString a = edsText(e_source_mail_identity_dup_address(identity)).trimmed().toLower();
            if (!a.isEmpty() && !out.contains(a)) out << a;
        }
        return out;
    }

    // The calendar holding `uid`, with the event as the server has it.
    std::optional<std::pair<QString, EdsObject<ICalComponent>>> find(const QString& uid) const {
        const QByteArray id = uid.toUtf8();
        for (const auto& s : edsSources(registry.get(), E_SOURCE_EXTENSION_CALENDAR)) {
            const Reader* r = reader(s.get());
            if (!r) continue;
            ICalComponent* found = nullptr;
            if (e_cal_client_get_object_sync(r->client.get(), id.constData(), nullptr, &found, nullptr, nullptr) &&
                found)
                return std::pair(uidOf(s.get()), EdsObject<ICalComponent>(found));
        }
        return std::nullopt;
    }

    void notify() {
        if (onChange) onChange();
    }

    static void objectsChanged(ECalClientView*, gpointer, gpointer self) { static_cast<Private*>(self)->notify(); }

    static void sourcesChanged(ESourceRegistry*, ESource* source, gpointer self) {
        if (!e_source_has_extension(source, E_SOURCE_EXTENSION_CALENDAR)) return;
        auto* d = static_cast<Private*>(self);
        d->unwatchCalendars();
        d->watchCalendars();
        d->notify();
    }

    // Opened and watched without waiting: the answers come on this thread's main loop, as the changes will.
    void watchCalendars() {
        watching.reset(g_cancellable_new());
        for (const auto& s : edsSources(registry.get(), E_SOURCE_EXTENSION_CALENDAR)) {
            auto* call = new EdsWatchCall{EdsObject<GCancellable>(G_CANCELLABLE(g_object_ref(watching.get()))), this};
            e_cal_client_connect(s.get(), E_CAL_CLIENT_SOURCE_TYPE_EVENTS, edsNoWait, watching.get(),
                                 &Private::watchConnected, call);
        }
    }

    static void watchConnected(GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EdsWatchCall> call(static_cast<EdsWatchCall*>(data));
        EClient* client = e_cal_client_connect_finish(result, nullptr);
        if (!client) return;
        EdsObject<ECalClient> owned(E_CAL_CLIENT(client));
        // Watching stopped meanwhile, and the store may be gone.
        if (g_cancellable_is_cancelled(call->cancel.get())) return;
        Private* d = call->d;
        GCancellable* cancel = call->cancel.get();
        e_cal_client_get_view(owned.get(), "#t", cancel, &Private::viewMade, call.release());
        d->watchClients.push_back(std::move(owned));
    }

    static void viewMade(GObject* client, GAsyncResult* result, gpointer data) {
        std::unique_ptr<EdsWatchCall> call(static_cast<EdsWatchCall*>(data));
        EdsError error;
        ECalClientView* view = nullptr;
        if (!e_cal_client_get_view_finish(E_CAL_CLIENT(client), result, &view, &error.error) || !view) {
            if (!g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                qCWarning(lcEdsCalendar, "a calendar cannot be watched: %s", qPrintable(error.text()));
            return;
        }
        EdsObject<ECalClientView> owned(view);
        if (g_cancellable_is_cancelled(call->cancel.get())) return;
        Private* d = call->d;
        e_cal_client_view_set_flags(view, E_CAL_CLIENT_VIEW_FLAGS_NONE, nullptr);
        for (const char* signal : {"objects-added", "objects-modified", "objects-removed"})
            g_signal_connect(view, signal, G_CALLBACK(&Private::objectsChanged), d);
        e_cal_client_view_start(view, nullptr);
        d->views.push_back(std::move(owned));
    }

    void unwatchCalendars() {
        if (watching) g_cancellable_cancel(watching.get());
        watching.reset();
        for (const auto& view : views) {
            g_signal_handlers_disconnect_by_data(view.get(), this);
            e_cal_client_view_stop(view.get(), nullptr);
        }
        views.clear();
        watchClients.clear();
    }
};

EdsCalendarStore::EdsCalendarStore(std::unique_ptr<Private> d) : d_(std::move(d)) {}

namespace {

// The data server's registry, let go of, drains its main context (the main thread's, where its changes
// are told), and so runs whatever else is due there on the thread letting go: in the middle of the
// caller's work (a quit step), or the main thread's work on another thread. `release` runs on a thread
// of its own while this one holds that context: the drain finds it taken and runs nothing (it never
// waits for the context). Off the main thread, the context is taken between two of its turns.
void releaseHoldingMainContext(const std::function<void()>& release) {
    GMainContext* context = g_main_context_default();
    bool held = g_main_context_acquire(context);
    for (int tries = 0; !held && tries < 1000; ++tries) {
        g_main_context_wakeup(context);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        held = g_main_context_acquire(context);
    }
    std::thread(release).join();
    if (held) g_main_context_release(context);
}

}  // namespace

EdsCalendarStore::~EdsCalendarStore() {
    releaseHoldingMainContext([this] {
        stopObserving();
        d_.reset();
    });
}

namespace {

// A registry comes back even from a bus on which the data server cannot start, with nothing in it; a server
// that runs always lists its built-in calendar (one just started may take a moment to).
EdsObject<ESource> edsBuiltinCalendar(ESourceRegistry* registry, const std::stop_token& stop) {
    using namespace std::chrono_literals;
    const auto giveUp = std::chrono::steady_clock::now() + 3s;
    while (!stop.stop_requested()) {
        // Looked up by its uid: the library's own lookup of it reports a critical error while it is not there.
        if (EdsObject<ESource> builtin(e_source_registry_ref_source(registry, "system-calendar")); builtin)
            return builtin;
        if (std::chrono::steady_clock::now() >= giveUp) break;
        std::this_thread::sleep_for(50ms);
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<EdsCalendarStore> EdsCalendarStore::connect(std::stop_token stop) {
    EdsObject<GCancellable> cancel(g_cancellable_new());
    // Runs at once when stop was requested already.
    std::stop_callback cancelOnStop(stop, [c = cancel.get()] { g_cancellable_cancel(c); });
    EdsError error;
    ESourceRegistry* registry = e_source_registry_new_sync(cancel.get(), &error.error);
    if (!registry) {
        if (!stop.stop_requested()) qCInfo(lcEdsCalendar, "no calendar server: %s", qPrintable(error.text()));
        return nullptr;
    }
    auto d = std::make_unique<Private>();
    d->registry.reset(registry);
    // The registry of calendars may run where the server that opens them cannot start: the calendar every
    // server has must open before the store counts as there.
    const EdsObject<ESource> builtin = edsBuiltinCalendar(registry, stop);
    if (!builtin || stop.stop_requested() || !d->reader(builtin.get())) {
        if (!stop.stop_requested()) qCInfo(lcEdsCalendar, "the calendar server does not run on the session bus");
        releaseHoldingMainContext([&d] { d.reset(); });
        return nullptr;
    }
    return std::unique_ptr<EdsCalendarStore>(new EdsCalendarStore(std::move(d)));
}

CalendarAuthorization EdsCalendarStore::authorization() const {
    // The data server asks nobody: what the user's session can reach, the user's programs may read.
    return CalendarAuthorization::fullAccess;
}

QList<CalendarSource> EdsCalendarStore::sources() const {
    QList<CalendarSource> out;
    for (const auto& s : edsSources(d_->registry.get(), E_SOURCE_EXTENSION_CALENDAR)) {
        const char* parentUID = e_source_get_parent(s.get());
        EdsObject<ESource> parent(parentUID ? e_source_registry_ref_source(d_->registry.get(), parentUID) : nullptr);
        ESource* owner = parent ? parent.get() : s.get();
        const QString id = d_->uidOf(owner);
        if (std::any_of(out.begin(), out.end(), [&](const CalendarSource& c) { return c.id == id; })) continue;
        out << CalendarSource{id, edsSourceKind(edsBackendName(s.get())), edsText(e_source_dup_display_name(owner))};
    }
    return out;
}

QList<CalendarInfo> EdsCalendarStore::calendars() const {
    QList<CalendarInfo> out;
    for (const auto& s : edsSources(d_->registry.get(), E_SOURCE_EXTENSION_CALENDAR)) {
        const char* parent = e_source_get_parent(s.get());
        const Private::Reader* r = d_->reader(s.get());
        out << CalendarInfo{d_->uidOf(s.get()), edsText(e_source_dup_display_name(s.get())),
                            parent ? QString::fromUtf8(parent) : d_->uidOf(s.get()),
                            r && !e_client_is_readonly(E_CLIENT(r->client.get())), true};
    }
    return out;
}

std::optional<CalendarEvent> EdsCalendarStore::event(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    auto found = d_->find(id);
    if (!found) return std::nullopt;
    icalcomponent* ev = edsMasterEvent(edsNative(found->second.get()));
    if (!ev) return std::nullopt;
    const Private::Reader* r = d_->reader(found->first);
    return icalendar::eventFrom(ev, found->first, d_->identities() + (r ? r->addresses : QStringList()));
}

QList<CalendarEvent> EdsCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    QList<CalendarEvent> out;
    const QStringList identities = d_->identities();
    // The server is another process, and may be busy for good with another program's search.
    const EdsDeadline deadline(edsReadLimit);
    icalendar::WalkBudget budget;
    const auto isoTime = [](const QDateTime& t) {
        return t.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toUtf8();
    };
    // The server expands a repeating event for a time-range search without a bound (a rule that never matches
    // holds it for good), so only single events are searched by time; repeating ones are listed whole and
    // walked here. `and` stops at its first false term.
    const QByteArray single = "(and (not (has-recurrences?)) (occur-in-time-range? (make-time \"" + isoTime(from) +
                              "\") (make-time \"" + isoTime(to) + "\")))";
    const QByteArray repeating = "(has-recurrences?)";
    for (const auto& s : edsSources(d_->registry.get(), E_SOURCE_EXTENSION_CALENDAR)) {
        const Private::Reader* r = d_->reader(s.get());
        if (!r) continue;
        EdsInstanceRead read{d_->uidOf(s.get()), identities + r->addresses, from, to, &out, &budget};
        for (const QByteArray& query : {single, repeating}) {
            GSList* found = nullptr;
            EdsError error;
            if (!e_cal_client_get_object_list_as_comps_sync(r->client.get(), query.constData(), &found,
                                                            deadline.cancellable(), &error.error)) {
                if (!g_error_matches(error.error, G_IO_ERROR, G_IO_ERROR_CANCELLED))
                    qCWarning(lcEdsCalendar, "a calendar's events cannot be read: %s", qPrintable(error.text()));
                continue;
            }
            for (GSList* l = found; l; l = l->next) {
                auto* comp = E_CAL_COMPONENT(l->data);
                // A moved occurrence comes with its event.
                if (e_cal_component_is_instance(comp)) continue;
                ICalComponent* component = e_cal_component_get_icalcomponent(comp);
                if (icalendar::repeats(edsNative(component)))
                    edsAddOccurrences(r->client.get(), component, read, deadline.cancellable());
                else
                    e_cal_client_generate_instances_for_object_sync(
                        r->client.get(), component, time_t(from.toSecsSinceEpoch()), time_t(to.toSecsSinceEpoch()),
                        deadline.cancellable(), &edsAddInstance, &read);
            }
            g_slist_free_full(found, g_object_unref);
        }
    }
    return out;
}

QString EdsCalendarStore::saveEvent(const CalendarEvent& event) {
    const auto target = calendar(event.calendarID);
    if (!target) throw CalendarError("no such calendar");
    if (!target->writable) throw CalendarError("the calendar is read-only");
    const Private::Reader* r = d_->reader(target->id);
    if (!r) throw CalendarError("the calendar cannot be opened");
    CalendarEvent saved = event;
    if (saved.id.isEmpty()) saved.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    const QByteArray uid = saved.id.toUtf8();

    auto existing = d_->find(saved.id);
    // An event that lies in another calendar leaves it, keeping its identifier.
    if (existing && existing->first != target->id) {
        if (const Private::Reader* old = d_->reader(existing->first)) {
            EdsError error;
            if (!e_cal_client_remove_object_sync(old->client.get(), uid.constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                                 E_CAL_OPERATION_FLAG_NONE, nullptr, &error.error))
                throw CalendarError(error.text().toStdString());
        }
        existing.reset();
    }
    EdsError error;
    if (existing) {
        icalcomponent* native = edsNative(existing->second.get());
        icalcomponent* ev = edsMasterEvent(native);
        if (!ev) throw CalendarError("the event cannot be read");
        icalendar::fill(ev, saved);
        // Changed as a whole, the event keeps whatever else the server holds for it.
        EdsObject<ICalComponent> changed(i_cal_component_new_from_string(icalcomponent_as_ical_string(ev)));
        if (!e_cal_client_modify_object_sync(r->client.get(), changed.get(), E_CAL_OBJ_MOD_ALL,
                                             E_CAL_OPERATION_FLAG_NONE, nullptr, &error.error))
            throw CalendarError(error.text().toStdString());
        return saved.id;
    }
    EdsObject<ICalComponent> created(i_cal_component_new_vevent());
    icalcomponent* ev = edsNative(created.get());
    icalcomponent_set_uid(ev, uid.constData());
    icalendar::fill(ev, saved);
    gchar* newUID = nullptr;
    if (!e_cal_client_create_object_sync(r->client.get(), created.get(), E_CAL_OPERATION_FLAG_NONE, &newUID, nullptr,
                                         &error.error))
        throw CalendarError(error.text().toStdString());
    const QString answered = edsText(newUID);
    return answered.isEmpty() ? saved.id : answered;
}

void EdsCalendarStore::removeEvent(const QString& id) {
    if (id.isEmpty()) return;
    const auto existing = d_->find(id);
    if (!existing) return;
    const Private::Reader* r = d_->reader(existing->first);
    if (!r || e_client_is_readonly(E_CLIENT(r->client.get()))) throw CalendarError("the calendar is read-only");
    EdsError error;
    if (!e_cal_client_remove_object_sync(r->client.get(), id.toUtf8().constData(), nullptr, E_CAL_OBJ_MOD_ALL,
                                         E_CAL_OPERATION_FLAG_NONE, nullptr, &error.error))
        throw CalendarError(error.text().toStdString());
}

CalendarInfo EdsCalendarStore::createCalendar(const QString& title, const QString& sourceID) {
    EdsObject<ESource> parent(e_source_registry_ref_source(d_->registry.get(), sourceID.toUtf8().constData()));
    if (!parent) throw CalendarError("no such source");
    // A new calendar takes the kind of the calendars already under its source; a bare local source makes files.
    QString backend;
    for (const auto& s : edsSources(d_->registry.get(), E_SOURCE_EXTENSION_CALENDAR))
        if (const char* p = e_source_get_parent(s.get()); p && sourceID == QLatin1String(p)) {
            backend = edsBackendName(s.get());
            break;
        }
    if (backend.isEmpty() && sourceID == u"local-stub") backend = QStringLiteral("local");
    if (backend.isEmpty()) throw CalendarError("calendars cannot be made there");

    EdsError error;
    EdsObject<ESource> source(e_source_new(nullptr, nullptr, &error.error));
    if (!source) throw CalendarError(error.text().toStdString());
    e_source_set_parent(source.get(), sourceID.toUtf8().constData());
    e_source_set_display_name(source.get(), title.toUtf8().constData());
    auto* extension = E_SOURCE_BACKEND(e_source_get_extension(source.get(), E_SOURCE_EXTENSION_CALENDAR));
    e_source_backend_set_backend_name(extension, backend.toUtf8().constData());
    if (!e_source_registry_commit_source_sync(d_->registry.get(), source.get(), nullptr, &error.error))
        throw CalendarError(error.text().toStdString());
    return CalendarInfo{d_->uidOf(source.get()), title, sourceID, true, true};
}

void EdsCalendarStore::observeChanges(std::function<void()> onChange) {
    stopObserving();
    d_->onChange = std::move(onChange);
    for (const char* signal : {"source-added", "source-removed", "source-enabled", "source-disabled"})
        d_->registryHandlers.push_back(
            g_signal_connect(d_->registry.get(), signal, G_CALLBACK(&Private::sourcesChanged), d_.get()));
    d_->watchCalendars();
}

void EdsCalendarStore::stopObserving() {
    for (gulong handler : d_->registryHandlers) g_signal_handler_disconnect(d_->registry.get(), handler);
    d_->registryHandlers.clear();
    d_->unwatchCalendars();
    d_->onChange = nullptr;
}

std::unique_ptr<CalendarStore> makeDesktopCalendarStore(const QString& icsFolder, std::stop_token stop) {
    // Only the session's own bus: asking for one would start a bus of its own, and on the application's
    // private bus the calendar server would be started for it alone, write its files in the home and end
    // with it.
    if (dbus::PrivateSessionBus::sessionBusNamed())
        if (auto eds = EdsCalendarStore::connect(stop)) return eds;
    if (stop.stop_requested()) return nullptr;
    return std::make_unique<IcsCalendarStore>(icsFolder);
}

}  // namespace platform
