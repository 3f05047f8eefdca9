#include "Corvella/calls/CalendarMonitor.h"
#include "Corvella/taskviews/TaskViewsServices.h"
#include "Corvella/taskviews/TodayPaneModel.h"
#include "platform/calendar/FakeCalendarStore.h"
#include "platform/calendar/SharedCalendarStore.h"
#include "support/TestSupport.h"
#include "tests/Corvella/tasks/TasksFixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <deque>
#include <future>

namespace corvella::calls {
namespace {

using namespace std::chrono_literals;
using platform::CalendarEvent;
using platform::CalendarParticipant;
using Status = platform::CalendarParticipant::Status;

CalendarParticipant mail(const QString& address, Status status = Status::unknown, bool me = false) {
    return CalendarParticipant{u"mailto:"_qs + address, status, me};
}

TEST(ConferenceLinks, WhereAHostCounts) {
    struct Case {
        QString text;
        bool expected;
    };
    const std::vector<Case> cases{
        {u"zoom.us/j/1"_qs, true},
        {u"https://zoom.us/j/1"_qs, true},
        {u"https://acme.zoom.us/j/1"_qs, true},
        {u"ask@zoom.us"_qs, true},
        {u"join at meet.google.com/abc"_qs, true},
        {u"first line\nmeet.google.com/abc"_qs, true},
        {u"JOIN: HTTPS://MEET.GOOGLE.COM/ABC"_qs, true},
        {u"\tmeet.google.com/abc"_qs, false},
        {u"line\r\nmeet.google.com/abc"_qs, false},
        {u"myzoom.us"_qs, false},
        {u"nothing here"_qs, false},
        {QString(), false},
        // A glued mention first must not hide the real link after it.
        {u"myzoom.us or https://zoom.us/j/1"_qs, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MeetingEvent::containsConferenceLink(c.text), c.expected) << c.text.toStdString();
}

TEST(MeetingEvents, DomainOfAnAddress) {
    EXPECT_EQ(MeetingEvent::domain(u"  Ann@Example.COM \n"_qs), u"example.com"_qs);
    EXPECT_EQ(MeetingEvent::domain(u"a@b@c.org"_qs), u"c.org"_qs);
    EXPECT_EQ(MeetingEvent::domain(u"ann@"_qs), std::nullopt);
    EXPECT_EQ(MeetingEvent::domain(u"ann"_qs), std::nullopt);
}

TEST(MeetingEvents, BuiltFromAStoreEvent) {
    CalendarEvent e;
    e.id = u"uid-1"_qs;
    e.title = u"Plan"_qs;
    e.start = QDateTime(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    e.end = e.start.addSecs(1800);
    e.organizer = mail(u"Boss@Acme.com"_qs);
    e.attendees = {mail(u"boss@acme.com"_qs), CalendarParticipant{u"MAILTO:Me@Home.org"_qs, Status::accepted, true},
                   CalendarParticipant{u"tel:+123"_qs}, mail(u"no-at-sign"_qs)};
    MeetingEvent m = MeetingEvent::from(e);
    EXPECT_EQ(m.attendees, (QStringList{u"boss@acme.com"_qs, u"me@home.org"_qs}));
    EXPECT_EQ(m.ownDomain, u"home.org"_qs);
    EXPECT_EQ(m.attendeeDomains(), (QStringList{u"acme.com"_qs, u"home.org"_qs}));
    EXPECT_TRUE(m.isMeeting());
    EXPECT_TRUE(m.isOwnOrAccepted);
    EXPECT_EQ(m.id, u"uid-1"_qs);

    e.attendees[1].status = Status::needsAction;
    EXPECT_FALSE(MeetingEvent::from(e).isOwnOrAccepted) << "an unanswered invitation is not the user's own";
    e.attendees[1].status = Status::declined;
    EXPECT_TRUE(MeetingEvent::from(e).isDeclined);

    // No id of its own: the same id at every read, another for another occurrence.
    e.id.clear();
    EXPECT_EQ(MeetingEvent::from(e).id, MeetingEvent::from(e).id);
    CalendarEvent later = e;
    later.start = later.start.addDays(1);
    EXPECT_NE(MeetingEvent::from(e).id, MeetingEvent::from(later).id);
    e.title = QString();
    EXPECT_EQ(MeetingEvent::from(e).title, u"Meeting"_qs);
    e.title = u""_qs;
    EXPECT_EQ(MeetingEvent::from(e).title, QString(u""_qs));
}

TEST(MeetingEvents, WhatCountsAsAMeeting) {
    auto event = [](QStringList attendees, bool link) {
        MeetingEvent m;
        m.attendees = attendees;
        m.hasConferenceLink = link;
        return m;
    };
    EXPECT_FALSE(event({u"a@x.com"_qs, u"b@x.com"_qs}, false).isMeeting());
    EXPECT_TRUE(event({u"a@x.com"_qs, u"b@x.com"_qs}, true).isMeeting());
    EXPECT_TRUE(event({u"a@x.com"_qs, u"b@y.com"_qs}, false).isMeeting());
    EXPECT_FALSE(event({u"a@x.com"_qs}, true).isMeeting());
    MeetingEvent allDay = event({u"a@x.com"_qs, u"b@y.com"_qs}, true);
    allDay.isAllDay = true;
    EXPECT_FALSE(allDay.isMeeting());

    const QDateTime t0(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    MeetingEvent a = event({u"a@x.com"_qs, u"b@y.com"_qs}, false), b = a, c = a;
    a.id = u"a"_qs, a.start = t0, a.end = t0.addSecs(600);
    b.id = u"b"_qs, b.start = t0, b.end = t0.addSecs(1200);
    c.id = u"c"_qs, c.start = t0.addSecs(-600), c.end = t0;
    const QList<MeetingEvent> listed{a, b, c};
    QStringList order;
    for (const MeetingEvent& m : MeetingEvent::meetings(listed)) order << m.id;
    EXPECT_EQ(order, (QStringList{u"c"_qs, u"a"_qs, u"b"_qs}));
    EXPECT_EQ(MeetingEvent::nextMeeting(listed, t0)->id, u"a"_qs) << "ends exactly now: not next; ties keep order";
    EXPECT_EQ(MeetingEvent::nextMeeting(listed, t0.addSecs(-1))->id, u"c"_qs);
    EXPECT_FALSE(MeetingEvent::nextMeeting(listed, t0.addSecs(1200)));
}

class CalendarMonitorTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.conf"_qs};
    tessaline::ManualClock clock{QDateTime(QDate(2026, 3, 2), QTime(9, 0), Qt::LocalTime).toUTC()};
    platform::FakeCalendarStore store;
    std::shared_ptr<StoreCalendarAccess> access = std::make_shared<StoreCalendarAccess>(store);
    // Reloads wait here until the test runs them, in the order it chooses.
    std::deque<std::function<void()>> jobs;
    CalendarMonitor monitor{access, prefs, &clock, [this](std::function<void()> job) { jobs.push_back(job); }};
    QStringList began;

    void SetUp() override {
        prefs.setValue(u"calendar_enabled"_qs, true);
        monitor.onMeetingBegan = [this](const MeetingEvent& m) { began << m.id; };
    }
    // Runs every waiting reload and takes its result in.
    void settle() {
        while (!jobs.empty()) {
            auto job = std::move(jobs.front());
            jobs.pop_front();
            job();
        }
        QCoreApplication::sendPostedEvents();
    }
    void refresh() {
        monitor.refresh();
        settle();
    }
    QStringList listed() const {
        QStringList ids;
        for (const MeetingEvent& m : monitor.meetings()) ids << m.id;
        return ids;
    }
    CalendarEvent meeting(const QString& id, int startMinutes, int minutes) {
        CalendarEvent e;
        e.id = id;
        e.title = id;
        e.start = clock.now().addSecs(startMinutes * 60);
        e.end = e.start.addSecs(minutes * 60);
        e.attendees = {mail(u"a@x.com"_qs), mail(u"b@y.com"_qs)};
        return e;
    }
    void advance(std::chrono::seconds by) {
        clock.advance(by);
        settle();
    }
};

TEST_F(CalendarMonitorTest, AMeetingBeginsOnceWhenItsStartComes) {
    store.eventList = {meeting(u"now"_qs, 0, 30), meeting(u"soon"_qs, 1, 30), meeting(u"over"_qs, -30, 30)};
    refresh();
    EXPECT_TRUE(monitor.isAuthorized());
    EXPECT_EQ(began, QStringList{u"now"_qs}) << "starting exactly now has begun";
    EXPECT_EQ(listed(), (QStringList{u"now"_qs, u"soon"_qs})) << "one ending exactly now is not listed";
    advance(30s);
    EXPECT_EQ(began, QStringList{u"now"_qs});
    advance(30s);
    EXPECT_EQ(began, (QStringList{u"now"_qs, u"soon"_qs}));
    refresh();
    advance(300s);
    EXPECT_EQ(began.size(), 2) << "each meeting begins once";
}

TEST_F(CalendarMonitorTest, ArmingChoices) {
    struct Case {
        std::optional<QString> stored;
        MeetingArming arming;
    };
    for (const Case& c : std::vector<Case>{{std::nullopt, MeetingArming::offer},
                                           {u"nothing"_qs, MeetingArming::nothing},
                                           {u"record"_qs, MeetingArming::record},
                                           {u"Record"_qs, MeetingArming::offer},
                                           {u"always"_qs, MeetingArming::offer}}) {
        if (c.stored)
            prefs.setValue(u"calendar_arming"_qs, *c.stored);
        else
            prefs.remove(u"calendar_arming"_qs);
        EXPECT_EQ(MeetingArmings::current(prefs), c.arming);
    }

    prefs.setValue(u"calendar_arming"_qs, u"nothing"_qs);
    store.eventList = {meeting(u"now"_qs, 0, 30)};
    refresh();
    EXPECT_EQ(monitor.meetings().size(), 1);
    EXPECT_TRUE(began.isEmpty());
    EXPECT_TRUE(monitor.armed().isEmpty());
    prefs.setValue(u"calendar_arming"_qs, u"offer"_qs);
    advance(30s);
    EXPECT_EQ(began, QStringList{u"now"_qs});
}

TEST_F(CalendarMonitorTest, MarkedMeetingsStayQuietUntilNoLongerListed) {
    store.eventList = {meeting(u"later"_qs, 5, 30)};
    refresh();
    monitor.markArmed(u"later"_qs);
    advance(600s);
    EXPECT_TRUE(began.isEmpty());
    store.eventList.clear();
    store.emitChange();
    advance(2s);
    EXPECT_TRUE(monitor.armed().isEmpty()) << "an id no longer listed is forgotten";
}

TEST_F(CalendarMonitorTest, ABurstOfChangesReloadsOnceTwoSecondsAfterTheLast) {
    refresh();
    const int reads = store.eventReads;
    for (int i = 0; i < 10; ++i) {
        store.emitChange();
        clock.advance(100ms);
        settle();
    }
    advance(1s);
    EXPECT_EQ(store.eventReads, reads);
    advance(1s);
    EXPECT_EQ(store.eventReads, reads + 1);
    advance(60s);
    EXPECT_EQ(store.eventReads, reads + 1);
}

TEST_F(CalendarMonitorTest, TodayFollowsMidnightAndWake) {
    CalendarEvent tonight = meeting(u"tonight"_qs, 14 * 60, 30);    // 23:00
    CalendarEvent tomorrow = meeting(u"tomorrow"_qs, 16 * 60, 30);  // 01:00 next day
    store.eventList = {tonight, tomorrow};
    refresh();
    ASSERT_EQ(monitor.today().size(), 1);
    EXPECT_EQ(monitor.today().first().id, u"tonight"_qs);
    advance(15h + 1s);  // just past midnight, no calendar change
    ASSERT_EQ(monitor.today().size(), 1);
    EXPECT_EQ(monitor.today().first().id, u"tomorrow"_qs);

    // A sleep the timers did not see: the wake reloads.
    store.eventList.append(meeting(u"after-wake"_qs, 30, 30));
    monitor.handleWake();
    settle();
    EXPECT_EQ(monitor.today().size(), 2);
}

TEST_F(CalendarMonitorTest, WithdrawnAccessStopsTheTickerAndSwitchingOffClearsAll) {
    store.eventList = {meeting(u"soon"_qs, 1, 30)};
    refresh();
    EXPECT_TRUE(monitor.isTicking());
    store.access = platform::CalendarAuthorization::denied;
    refresh();
    EXPECT_TRUE(monitor.needsPermission());
    EXPECT_FALSE(monitor.isAuthorized());
    EXPECT_FALSE(monitor.isTicking());
    advance(120s);
    EXPECT_TRUE(began.isEmpty()) << "nothing begins from what was read before access went";

    store.access = platform::CalendarAuthorization::fullAccess;
    refresh();
    EXPECT_TRUE(monitor.isTicking());
    prefs.setValue(u"calendar_enabled"_qs, false);
    refresh();
    EXPECT_FALSE(monitor.isTicking());
    EXPECT_TRUE(monitor.meetings().isEmpty());
    EXPECT_TRUE(monitor.today().isEmpty());
    EXPECT_TRUE(monitor.armed().isEmpty());
    EXPECT_FALSE(monitor.needsPermission());
    EXPECT_FALSE(store.changeHandler);
}

// As the app has it: the shared store still connecting to a slow calendar server when the monitor is switched on.
TEST_F(CalendarMonitorTest, WhileTheStoreConnectsNothingIsClaimedUntilItAnswers) {
    using platform::CalendarAuthorization;
    for (const CalendarAuthorization opened : {CalendarAuthorization::fullAccess, CalendarAuthorization::denied}) {
        SCOPED_TRACE(int(opened));
        began.clear();
        std::promise<void> release;
        platform::SharedCalendarStore shared([released = release.get_future().share(), opened,
                                              events = QList{meeting(u"now"_qs, 0, 30)}](std::stop_token) {
            released.wait();
            auto fake = std::make_unique<platform::FakeCalendarStore>();
            fake->access = opened;
            fake->eventList = events;
            return fake;
        });
        CalendarMonitor connecting{std::make_shared<StoreCalendarAccess>(shared), prefs, &clock,
                                   [this](std::function<void()> job) { jobs.push_back(job); }};
        connecting.onMeetingBegan = [this](const MeetingEvent& m) { began << m.id; };
        connecting.refresh();
        EXPECT_TRUE(jobs.empty()) << "nothing is read before access is known";
        // The ticker's time passes, but no read runs: it would wait for the store.
        clock.advance(60s);
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(connecting.isAuthorized());
        EXPECT_FALSE(connecting.needsPermission()) << "no permission is asked for that may well be there";
        EXPECT_FALSE(connecting.isTicking());

        release.set_value();
        ASSERT_TRUE(testsupport::spinUntil([&] { return connecting.isAuthorized() || connecting.needsPermission(); }));
        settle();
        const bool granted = opened == CalendarAuthorization::fullAccess;
        EXPECT_EQ(connecting.isAuthorized(), granted);
        EXPECT_EQ(connecting.needsPermission(), !granted);
        EXPECT_EQ(connecting.isTicking(), granted);
        EXPECT_EQ(began, granted ? QStringList{u"now"_qs} : QStringList{});
    }
}

TEST_F(CalendarMonitorTest, ALateReloadNeverOverwritesANewerOne) {
    // Wherever the older reload reads, relative to the newer one, the newer one's lists are the ones kept.
    enum class OlderReads { beforeNewerAsked, afterNewerAsked, afterNewerRead };
    for (const OlderReads when :
         {OlderReads::beforeNewerAsked, OlderReads::afterNewerAsked, OlderReads::afterNewerRead}) {
        SCOPED_TRACE(int(when));
        // Gone from the calendar by the newer reload, so it must never begin.
        store.eventList = {meeting(u"old"_qs, 0, 30)};
        monitor.refresh();
        ASSERT_EQ(jobs.size(), 1u);
        auto older = std::move(jobs.front());
        jobs.pop_front();
        if (when == OlderReads::beforeNewerAsked) older();

        store.eventList = {meeting(u"new"_qs, 20, 30)};
        store.emitChange();
        clock.advance(2s);
        ASSERT_EQ(jobs.size(), 1u);
        auto newer = std::move(jobs.front());
        jobs.pop_front();
        if (when == OlderReads::afterNewerAsked) older();
        newer();
        if (when == OlderReads::afterNewerRead) older();

        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(listed(), QStringList{u"new"_qs});
        EXPECT_TRUE(began.isEmpty());
    }
}

TEST_F(CalendarMonitorTest, NothingReadBeforeWatchingStoppedComesBack) {
    store.eventList = {meeting(u"now"_qs, 0, 30)};
    monitor.refresh();
    prefs.setValue(u"calendar_enabled"_qs, false);
    monitor.refresh();
    settle();
    EXPECT_TRUE(monitor.meetings().isEmpty());
    EXPECT_TRUE(monitor.today().isEmpty());
    EXPECT_TRUE(began.isEmpty());

    // The same for access withdrawn while a reload was on its way.
    prefs.setValue(u"calendar_enabled"_qs, true);
    monitor.refresh();
    store.access = platform::CalendarAuthorization::denied;
    monitor.refresh();
    settle();
    EXPECT_TRUE(monitor.meetings().isEmpty());
    EXPECT_TRUE(began.isEmpty());
}

// Reads the calendar on whatever thread asks, noting which one that was.
class ThreadNotingAccess final : public CalendarAccess {
public:
    QList<MeetingEvent> events;
    std::atomic<QThread*> readOn{nullptr};
    platform::CalendarAuthorization authorization() const override {
        return platform::CalendarAuthorization::fullAccess;
    }
    void requestAccess(std::function<void(bool)> done) override { done(true); }
    QList<MeetingEvent> meetings(const QDateTime&, const QDateTime&) override {
        readOn = QThread::currentThread();
        return events;
    }
    void observeChanges(std::function<void()>) override {}
    void stopObserving() override {}
};

TEST(CalendarMonitorWorker, ReadsOffTheMainThreadAndHandsTheListsBack) {
    QTemporaryDir dir;
    tessaline::Preferences prefs{dir.path() + u"/prefs.conf"_qs};
    prefs.setValue(u"calendar_enabled"_qs, true);
    auto access = std::make_shared<ThreadNotingAccess>();
    MeetingEvent m;
    m.id = u"m"_qs;
    m.start = QDateTime::currentDateTimeUtc().addSecs(600);
    m.end = m.start.addSecs(1800);
    m.attendees = {u"a@x.com"_qs, u"b@y.com"_qs};
    access->events = {m};

    CalendarMonitor monitor(access, prefs);
    int reloads = 0;
    QObject::connect(&monitor, &CalendarMonitor::reloaded, [&] { ++reloads; });
    monitor.refresh();
    ASSERT_TRUE(testsupport::spinUntil([&] { return reloads == 1; }));
    EXPECT_NE(access->readOn.load(), QThread::currentThread());
    ASSERT_EQ(monitor.meetings().size(), 1);
    EXPECT_EQ(monitor.meetings().first().id, u"m"_qs);

    // Destroyed with a reload on its way: the reload finishes first and its result goes nowhere.
    auto late = std::make_unique<CalendarMonitor>(access, prefs);
    late->refresh();
    late.reset();
    QCoreApplication::processEvents();
}

// The Today pane over the app's monitor, reading on the monitor's own worker thread.
class TodayOverTheMonitor : public corvella::testing::TasksTest {
protected:
    platform::FakeCalendarStore store;
    std::unique_ptr<CalendarMonitor> monitor;

    void SetUp() override {
        TasksTest::SetUp();
        open();
        prefs.setValue(u"calendar_enabled"_qs, true);
        monitor = std::make_unique<CalendarMonitor>(std::make_shared<StoreCalendarAccess>(store), prefs, &clock);
        auto& s = TaskViewsServices::current();
        s = TaskViewsServices{};
        s.library = library.get();
        s.preferences = &prefs;
        s.calendar = monitor.get();
    }
    void TearDown() override {
        TaskViewsServices::current() = TaskViewsServices{};
        monitor.reset();
        TasksTest::TearDown();
    }
    // Another program changed the calendar: the monitor reads it again two seconds after.
    bool changeCalendar(const std::function<bool()>& shown) {
        store.emitChange();
        clock.advance(2s);
        return testsupport::spinUntil(shown);
    }
    static double boxY(const TodayPaneModel& today) {
        const QVariantList boxes = today.eventBoxes();
        return boxes.size() == 1 ? boxes[0].toMap().value(u"y"_qs).toDouble() : -1;
    }
};

TEST_F(TodayOverTheMonitor, AMeetingAddedOrMovedAndAccessGrantedShowWhileTodayIsOpen) {
    store.access = platform::CalendarAuthorization::denied;
    monitor->refresh();
    TodayPaneModel today;
    QSignalSpy changes(&today, &TodayPaneModel::changed);
    EXPECT_FALSE(today.showsDayShape());

    // Access granted while the pane is open: the day's hours come without anything else changing.
    QSignalSpy reloaded(monitor.get(), &CalendarMonitor::reloaded);
    store.access = platform::CalendarAuthorization::fullAccess;
    monitor->refresh();
    ASSERT_TRUE(testsupport::spinUntil([&] { return today.showsDayShape() && !changes.isEmpty(); }));
    ASSERT_TRUE(testsupport::spinUntil([&] { return monitor->isTicking(); }));
    // The day shows once access is granted, before the first read of the calendar is in: counted from there.
    ASSERT_TRUE(testsupport::spinUntil([&] { return !reloaded.isEmpty(); }));
    const int reads = store.eventReads;

    CalendarEvent review;
    review.id = u"review"_qs;
    review.title = u"Design review"_qs;
    review.start = QDateTime(corvella::testing::tasksStart.toLocalTime().date(), QTime(10, 0));
    review.end = review.start.addSecs(1800);
    store.eventList = {review};
    ASSERT_TRUE(changeCalendar([&] { return boxY(today) == 2 * 56; })) << boxY(today);
    EXPECT_EQ(today.eventBoxes()[0].toMap().value(u"title"_qs), u"Design review"_qs);

    store.eventList[0].start = review.start.addSecs(3600);
    store.eventList[0].end = review.end.addSecs(3600);
    ASSERT_TRUE(changeCalendar([&] { return boxY(today) == 3 * 56; })) << boxY(today);

    // Whatever the views read of the pane, the store was read once per change, by the monitor.
    for (int i = 0; i < 3; ++i) {
        today.eventBoxes();
        today.hourLabels();
        today.totalHeight();
        today.showsDayShape();
    }
    EXPECT_EQ(store.eventReads, reads + 2);
}

}  // namespace
}  // namespace corvella::calls
