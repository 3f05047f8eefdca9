// Against an Evolution Data Server of the test's own, on a private session bus over the test's private
// folders: the store reads, writes and watches its calendars, and the monitor arms a meeting from them.
#include "Corvella/calls/CalendarMonitor.h"
#include "platform/calendar/EdsCalendarStore.h"
#include "platform/calendar/SharedCalendarStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/types.h>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QTimeZone>
#include <csignal>
#include <future>
#include <thread>

// GLib's headers name struct members "signals", which Qt defines as a keyword.
#undef signals
#include <libecal/libecal.h>

using namespace std::chrono_literals;
using platform::CalendarEvent;
using platform::CalendarParticipant;
using platform::EdsCalendarStore;

namespace {

// The bus and every data server process it starts; they go when the test program ends.
class PrivateCalendarServer : public ::testing::Environment {
public:
    void SetUp() override {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        qputenv("GSETTINGS_BACKEND", "memory");
        bus_.setProcessEnvironment(env);
        // A test program that is killed takes its bus along, and the data server's daemons leave with it.
        bus_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        bus_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        ASSERT_TRUE(bus_.waitForReadyRead(10'000));
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.readLine().trimmed());
        // GLib's shared connection to the session bus raises SIGTERM when the bus closes it; the bus goes in
        // TearDown while a test that failed half-way may still hold the data server's clients.
        glibBus_ = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
        if (glibBus_) g_dbus_connection_set_exit_on_close(glibBus_, FALSE);
    }
    void TearDown() override {
        // Only what our own bus started: the data server's daemons and their helpers.
        if (auto* bus = QDBusConnection::sessionBus().interface()) {
            for (const QString& name : bus->registeredServiceNames().value())
                if (name.startsWith(u"org.gnome.evolution.dataserver"_qs))
                    if (const uint pid = bus->servicePid(name).value(); pid > 0) ::kill(pid_t(pid), SIGTERM);
        }
        bus_.terminate();
        if (!bus_.waitForFinished(5000)) bus_.kill();
        bus_.waitForFinished();
        g_clear_object(&glibBus_);
    }

private:
    QProcess bus_;
    GDBusConnection* glibBus_ = nullptr;
};

const auto* calendarServer = ::testing::AddGlobalTestEnvironment(new PrivateCalendarServer);

std::unique_ptr<EdsCalendarStore> connected() {
    static bool once = false;
    auto store = EdsCalendarStore::connect();
    // The first connection starts the daemons; give the registry's first sources time to arrive.
    if (store && !once) {
        once = true;
        testsupport::spinUntil([&] { return !store->calendars().isEmpty(); }, 20s);
    }
    return store;
}

QString localSource(const EdsCalendarStore& store) {
    for (const platform::CalendarSource& s : store.sources())
        if (s.kind == platform::CalendarSource::Kind::local) return s.id;
    return {};
}

// Writes iCalendar text into a calendar as another program would: a new event, or with `mod` a change of
// one that is there.
void putEvent(const QString& calendarID, const QByteArray& vevent, std::optional<ECalObjModType> mod = {}) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry) << (error ? error->message : "");
    ESource* source = e_source_registry_ref_source(registry, calendarID.toUtf8().constData());
    ASSERT_TRUE(source);
    // The calendar factory learns of a calendar made a moment ago after the registry does ("No such source").
    EClient* client = nullptr;
    testsupport::spinUntil(
        [&] {
            g_clear_error(&error);
            client = e_cal_client_connect_sync(source, E_CAL_CLIENT_SOURCE_TYPE_EVENTS, guint32(-1), nullptr, &error);
            return client != nullptr;
        },
        20s);
    ASSERT_TRUE(client) << (error ? error->message : "");
    ICalComponent* component = i_cal_component_new_from_string(vevent.constData());
    ASSERT_TRUE(component);
    const bool written = mod ? e_cal_client_modify_object_sync(E_CAL_CLIENT(client), component, *mod,
                                                               E_CAL_OPERATION_FLAG_NONE, nullptr, &error)
                             : e_cal_client_create_object_sync(E_CAL_CLIENT(client), component,
                                                               E_CAL_OPERATION_FLAG_NONE, nullptr, nullptr, &error);
    EXPECT_TRUE(written) << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(component);
    g_object_unref(client);
    g_object_unref(source);
    g_object_unref(registry);
}

QByteArray utc(const QDateTime& t) {
    return t.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_qs).toUtf8();
}

// The user's own address, as the desktop's mail settings hold it.
void addIdentity(const QString& address) {
    GError* error = nullptr;
    ESourceRegistry* registry = e_source_registry_new_sync(nullptr, &error);
    ASSERT_TRUE(registry);
    ESource* source = e_source_new(nullptr, nullptr, &error);
    e_source_set_display_name(source, "Me");
    auto* identity = E_SOURCE_MAIL_IDENTITY(e_source_get_extension(source, E_SOURCE_EXTENSION_MAIL_IDENTITY));
    e_source_mail_identity_set_address(identity, address.toUtf8().constData());
    EXPECT_TRUE(e_source_registry_commit_source_sync(registry, source, nullptr, &error))
        << (error ? error->message : "");
    g_clear_error(&error);
    g_object_unref(source);
    g_object_unref(registry);
}

}  // namespace

TEST(CalendarServerE2E, ACalendarIsMadeAndItsEventsSavedMovedAndRemoved) {
    auto store = connected();
    ASSERT_TRUE(store) << "the data server did not answer on the private bus";
    EXPECT_EQ(store->authorization(), platform::CalendarAuthorization::fullAccess);
    const QString local = localSource(*store);
    ASSERT_FALSE(local.isEmpty());

    const platform::CalendarInfo work = store->createCalendar(u"Work"_qs, local);
    const platform::CalendarInfo home = store->createCalendar(u"Home"_qs, local);
    const auto listed = store->calendar(work.id);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->title, u"Work"_qs);
    EXPECT_TRUE(listed->writable);
    EXPECT_EQ(listed->sourceID, local);
    EXPECT_THROW(store->createCalendar(u"Elsewhere"_qs, u"no-such-source"_qs), platform::CalendarError);

    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(3600);
    CalendarEvent e;
    e.calendarID = work.id;
    e.title = u"Focus"_qs;
    e.start = start;
    e.end = start.addSecs(1800);
    e.notes = u"deep work"_qs;
    e.busy = true;
    const QString id = store->saveEvent(e);
    ASSERT_FALSE(id.isEmpty());

    // Only this test's calendars: the others' tests leave events of their own around now.
    auto ownEvents = [&](const QDateTime& from, const QDateTime& to) {
        QList<CalendarEvent> out;
        for (const CalendarEvent& e : store->events(from, to))
            if (e.calendarID == work.id || e.calendarID == home.id) out << e;
        return out;
    };
    const QList<CalendarEvent> read = ownEvents(start.addSecs(-60), start.addSecs(60));
    ASSERT_EQ(read.size(), 1);
    EXPECT_EQ(read[0].id, id);
    EXPECT_EQ(read[0].title, u"Focus"_qs);
    EXPECT_EQ(read[0].start, start.addMSecs(-start.time().msec()));
    EXPECT_EQ(read[0].calendarID, work.id);
    EXPECT_TRUE(ownEvents(start.addSecs(60), start.addSecs(7200)).isEmpty()) << "listed by where it starts";

    e.id = id;
    e.title = u"Focus, moved"_qs;
    e.calendarID = home.id;
    EXPECT_EQ(store->saveEvent(e), id);
    const auto moved = store->event(id);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->calendarID, home.id);
    EXPECT_EQ(moved->title, u"Focus, moved"_qs);
    EXPECT_EQ(ownEvents(start.addSecs(-60), start.addSecs(60)).size(), 1) << "one copy, in its new calendar";

    store->removeEvent(id);
    EXPECT_FALSE(store->event(id));
    EXPECT_NO_THROW(store->removeEvent(id));
    e.calendarID = u"no-such-calendar"_qs;
    EXPECT_THROW(store->saveEvent(e), platform::CalendarError);
}

TEST(CalendarServerE2E, RepeatingInvitationsOccurOnceEachWithThePeopleAndStableIds) {
    auto store = connected();
    ASSERT_TRUE(store);
    addIdentity(u"Me@Home.org"_qs);
    const platform::CalendarInfo cal = store->createCalendar(u"Invitations"_qs, localSource(*store));
    const QDateTime first = QDateTime(QDate::currentDate().addDays(-10), QTime(9, 0), Qt::UTC);
    putEvent(cal.id, "BEGIN:VEVENT\r\nUID:standup\r\nDTSTAMP:" + utc(first) + "\r\nDTSTART:" + utc(first) +
                         "\r\nDTEND:" + utc(first.addSecs(900)) +
                         "\r\nSUMMARY:Standup\r\nRRULE:FREQ=DAILY\r\n"
                         "ORGANIZER:mailto:lead@acme.com\r\n"
                         "ATTENDEE;PARTSTAT=ACCEPTED:mailto:me@home.org\r\n"
                         "ATTENDEE;PARTSTAT=NEEDS-ACTION:MAILTO:Guest@Client.com\r\n"
                         "DESCRIPTION:https://meet.example.com/x\r\nEND:VEVENT\r\n");
    // A fresh store reads the identity added above.
    store = connected();

    const QDateTime from = first.addDays(10).addSecs(-3600);
    const QDateTime to = from.addDays(2);
    auto readOccurrences = [&] {
        QList<CalendarEvent> out;
        for (const CalendarEvent& e : store->events(from, to))
            if (e.id == u"standup"_qs) out << e;
        std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
        return out;
    };
    const QList<CalendarEvent> occurrences = readOccurrences();
    ASSERT_EQ(occurrences.size(), 2);
    EXPECT_EQ(occurrences[0].start, first.addDays(10));
    EXPECT_EQ(occurrences[0].end, first.addDays(10).addSecs(900));
    EXPECT_EQ(occurrences[0].title, u"Standup"_qs);
    EXPECT_EQ(occurrences[1].start, first.addDays(11));
    EXPECT_NE(occurrences[0].occurrenceID, occurrences[1].occurrenceID);
    QStringList again;
    for (const CalendarEvent& e : readOccurrences()) again << e.occurrenceID;
    EXPECT_EQ(again, (QStringList{occurrences[0].occurrenceID, occurrences[1].occurrenceID}));

    const CalendarEvent& today = occurrences[0];
    ASSERT_TRUE(today.organizer);
    EXPECT_EQ(today.organizer->url.toLower(), u"mailto:lead@acme.com"_qs);
    ASSERT_EQ(today.attendees.size(), 2);
    EXPECT_TRUE(today.attendees[0].isCurrentUser);
    EXPECT_EQ(today.attendees[0].status, CalendarParticipant::Status::accepted);
    EXPECT_FALSE(today.attendees[1].isCurrentUser);
    EXPECT_EQ(today.attendees[1].status, CalendarParticipant::Status::needsAction);
    EXPECT_FALSE(today.declined);

    const corvella::calls::MeetingEvent meeting = corvella::calls::MeetingEvent::from(today);
    EXPECT_TRUE(meeting.isMeeting());
    EXPECT_TRUE(meeting.isOwnOrAccepted);
    EXPECT_EQ(meeting.ownDomain, u"home.org"_qs);
}

TEST(CalendarServerE2E, TheMonitorArmsAMeetingAndFollowsChangesMadeElsewhere) {
    auto store = connected();
    ASSERT_TRUE(store);
    const platform::CalendarInfo cal = store->createCalendar(u"Meetings"_qs, localSource(*store));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    auto meetingText = [](const QByteArray& uid, const QDateTime& start) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utc(start) + "\r\nDTSTART:" + utc(start) +
               "\r\nDTEND:" + utc(start.addSecs(1800)) + "\r\nSUMMARY:" + uid +
               "\r\nORGANIZER:mailto:me@home.org\r\nATTENDEE:mailto:ann@acme.com\r\nEND:VEVENT\r\n";
    };
    putEvent(cal.id, meetingText("begun", now.addSecs(-60)));

    QTemporaryDir dir;
    tessaline::Preferences prefs(dir.path() + u"/prefs.conf"_qs);
    prefs.setValue(u"calendar_enabled"_qs, true);
    // As the app has it: one store opened off the main thread, read on the monitor's worker; the server's
    // changes still come on the main thread.
    platform::SharedCalendarStore shared([](std::stop_token stop) { return EdsCalendarStore::connect(stop); });
    auto access = std::make_shared<corvella::calls::StoreCalendarAccess>(shared);
    corvella::calls::CalendarMonitor monitor(access, prefs);
    QStringList began;
    monitor.onMeetingBegan = [&](const corvella::calls::MeetingEvent& m) { began << m.title; };
    monitor.refresh();
    ASSERT_TRUE(testsupport::spinUntil([&] { return began.contains(u"begun"_qs); }, 20s));

    // Written by another program: the server tells, and the monitor reloads on its own.
    putEvent(cal.id, meetingText("later", now.addSecs(3600)));
    ASSERT_TRUE(testsupport::spinUntil(
        [&] {
            for (const auto& m : monitor.meetings())
                if (m.title == u"later"_qs) return true;
            return false;
        },
        20s));
    EXPECT_EQ(began, QStringList{u"begun"_qs});
}

TEST(CalendarServerE2E, AnOccurrenceMovedOnItsOwnIsReadMovedInItsSlot) {
    auto store = connected();
    ASSERT_TRUE(store);
    const platform::CalendarInfo cal = store->createCalendar(u"Moves"_qs, localSource(*store));
    const QDateTime first = QDateTime(QDate::currentDate().addDays(-10), QTime(9, 0), Qt::UTC);
    auto vevent = [&](const QDateTime& start, const QByteArray& extra) {
        return "BEGIN:VEVENT\r\nUID:sync\r\nDTSTAMP:" + utc(first) + "\r\nDTSTART:" + utc(start) +
               "\r\nDTEND:" + utc(start.addSecs(900)) + "\r\n" + extra + "END:VEVENT\r\n";
    };
    putEvent(cal.id, vevent(first, "SUMMARY:Sync\r\nRRULE:FREQ=DAILY\r\n"));
    // Another program moves the eleventh occurrence to the afternoon, as calendar applications do: the
    // occurrence alone, named by its original start.
    const QDateTime slot = first.addDays(11);
    putEvent(cal.id, vevent(slot.addSecs(4 * 3600), "RECURRENCE-ID:" + utc(slot) + "\r\nSUMMARY:Sync moved\r\n"),
             E_CAL_OBJ_MOD_THIS);

    QList<CalendarEvent> read;
    for (const CalendarEvent& e : store->events(first.addDays(10).addSecs(-3600), first.addDays(13).addSecs(-3600)))
        if (e.id == u"sync"_qs) read << e;
    std::sort(read.begin(), read.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    QStringList seen;
    for (const CalendarEvent& e : read) seen << e.start.toString(Qt::ISODate) + u' ' + e.title;
    EXPECT_EQ(seen, (QStringList{first.addDays(10).toString(Qt::ISODate) + u" Sync"_qs,
                                 slot.addSecs(4 * 3600).toString(Qt::ISODate) + u" Sync moved"_qs,
                                 first.addDays(12).toString(Qt::ISODate) + u" Sync"_qs}));
    ASSERT_EQ(read.size(), 3);
    EXPECT_EQ(read[1].occurrenceID, u"sync/"_qs + slot.toString(Qt::ISODate))
        << "the moved occurrence keeps the id of its slot";
    EXPECT_NE(read[0].occurrenceID, read[2].occurrenceID);
    EXPECT_EQ(store->event(u"sync"_qs)->start, first) << "the event itself is the series";
}

TEST(CalendarServerE2E, ARuleThatNeverMatchesIsGivenUpSoonAndTheOtherEventsStillRead) {
    auto store = connected();
    ASSERT_TRUE(store);
    const platform::CalendarInfo cal = store->createCalendar(u"Hostile"_qs, localSource(*store));
    const QDateTime now = QDateTime(QDate::currentDate(), QTime(9, 0), Qt::UTC);
    const QByteArray stamp = "\r\nDTSTAMP:" + utc(now);
    // Every second of every January that is also the year's 200th day: never, searched from 1900 on.
    putEvent(cal.id, "BEGIN:VEVENT\r\nUID:never" + stamp +
                         "\r\nDTSTART:19000101T000000Z\r\nDTEND:19000101T000100Z\r\nSUMMARY:Never\r\n"
                         "RRULE:FREQ=SECONDLY;BYMONTH=1;BYYEARDAY=200\r\nEND:VEVENT\r\n");
    putEvent(cal.id, "BEGIN:VEVENT\r\nUID:daily" + stamp + "\r\nDTSTART:" + utc(now.addDays(-3)) + "\r\nDTEND:" +
                         utc(now.addDays(-3).addSecs(900)) + "\r\nSUMMARY:Daily\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n");

    // A series in a zone of its own, walked in that zone.
    putEvent(cal.id, "BEGIN:VEVENT\r\nUID:zoned" + stamp + "\r\nDTSTART;TZID=America/New_York:" +
                         now.date().addDays(-3).toString(u"yyyyMMdd'T'090000"_qs).toUtf8() +
                         "\r\nDURATION:PT30M\r\nSUMMARY:Zoned\r\nRRULE:FREQ=DAILY\r\nEND:VEVENT\r\n");
    const QTimeZone newYork("America/New_York");
    const auto zoned = [&](int days) {
        return u"zoned "_qs + QDateTime(now.date().addDays(days), QTime(9, 0), newYork).toUTC().toString(Qt::ISODate);
    };

    // Read on a thread of its own, so that a reading that never ends fails the test rather than hanging it.
    auto done = std::make_shared<std::promise<QStringList>>();
    std::future<QStringList> reading = done->get_future();
    std::thread([done, store = store.get(), id = cal.id, from = now.addSecs(-3600), to = now.addDays(2)] {
        QStringList seen;
        for (const CalendarEvent& e : store->events(from, to))
            if (e.calendarID == id) seen << e.id + u' ' + e.start.toString(Qt::ISODate);
        seen.sort();
        done->set_value(seen);
    }).detach();
    if (reading.wait_for(30s) != std::future_status::ready) {
        ADD_FAILURE() << "reading the calendar did not end";
        // The reading thread still holds the store.
        (void)store.release();
        return;
    }
    EXPECT_EQ(reading.get(), (QStringList{u"daily "_qs + now.toString(Qt::ISODate),
                                          u"daily "_qs + now.addDays(1).toString(Qt::ISODate), zoned(0), zoned(1)}));
}

// Closed at quit while it watches its calendars (the release step of the quit): nothing else of the
// event loop runs meanwhile, neither a queued call nor a timer that is due, as teardown must not run
// a dictation's end or a window's work in its middle.
TEST(CalendarServerE2E, ClosingAWatchedStoreRunsNothingElseOfTheEventLoop) {
    auto store = connected();
    ASSERT_TRUE(store);
    const platform::CalendarInfo cal = store->createCalendar(u"Closing"_qs, localSource(*store));
    store.reset();
    platform::SharedCalendarStore shared([](std::stop_token stop) { return EdsCalendarStore::connect(stop); });
    int changes = 0;
    shared.observeChanges([&] { ++changes; });
    const QDateTime start = QDateTime::currentDateTimeUtc().addSecs(7200);
    auto eventText = [&](const QByteArray& uid) {
        return "BEGIN:VEVENT\r\nUID:" + uid + "\r\nDTSTAMP:" + utc(start) + "\r\nDTSTART:" + utc(start) +
               "\r\nDTEND:" + utc(start.addSecs(600)) + "\r\nSUMMARY:" + uid + "\r\nEND:VEVENT\r\n";
    };
    // Watching for sure: a change made elsewhere is told (the calendars' views are made in the
    // background, after the store opened).
    for (int i = 0; i < 20 && changes == 0; ++i) {
        putEvent(cal.id, eventText("watched-" + QByteArray::number(i)));
        testsupport::spinUntil([&] { return changes > 0; }, 1s);
    }
    ASSERT_GT(changes, 0);

    bool ranMeanwhile = false;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { ranMeanwhile = true; }, Qt::QueuedConnection);
    QTimer::singleShot(0, QCoreApplication::instance(), [&] { ranMeanwhile = true; });
    shared.close();
    EXPECT_FALSE(ranMeanwhile);
    EXPECT_TRUE(testsupport::spinUntil([&] { return ranMeanwhile; }, 5s)) << "the work left is run by the loop";
}
