#include "platform/calendar/FakeCalendarStore.h"
#include "platform/calendar/SharedCalendarStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using platform::CalendarEvent;
using platform::SharedCalendarStore;

// Hands its store over only when the test lets it, as a slow calendar server would.
struct HeldOpening {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    platform::FakeCalendarStore* made = nullptr;

    SharedCalendarStore::Connect connect() {
        return [this](std::stop_token) {
            released.wait();
            auto store = std::make_unique<platform::FakeCalendarStore>();
            store->eventList << CalendarEvent{.id = u"standup"_qs,
                                              .start = QDateTime::fromSecsSinceEpoch(100, Qt::UTC)};
            made = store.get();
            return store;
        };
    }
};

TEST(SharedCalendarStore, MakingItDoesNotWaitAndReadsWaitForTheOpenStore) {
    HeldOpening opening;
    SharedCalendarStore store(opening.connect());
    EXPECT_FALSE(store.isOpen());

    int told = 0;
    store.observeChanges([&] { ++told; });
    auto read = std::async(std::launch::async, [&] {
        return store.events(QDateTime::fromSecsSinceEpoch(0, Qt::UTC), QDateTime::fromSecsSinceEpoch(200, Qt::UTC));
    });
    EXPECT_EQ(read.wait_for(100ms), std::future_status::timeout) << "a read waits for the store";
    opening.release.set_value();
    ASSERT_EQ(read.wait_for(10s), std::future_status::ready);
    ASSERT_EQ(read.get().size(), 1) << "and then reads the opened store";

    // The observer reaches the opened store on this thread.
    ASSERT_TRUE(testsupport::spinUntil([&] { return bool(opening.made->changeHandler); }, 10s));
    opening.made->emitChange();
    EXPECT_EQ(told, 1);
    store.stopObserving();
    EXPECT_FALSE(opening.made->changeHandler);
}

TEST(SharedCalendarStore, AccessIsUnknownWhileOpeningAndAnsweredOnceOpen) {
    using platform::CalendarAuthorization;
    for (const CalendarAuthorization opened : {CalendarAuthorization::fullAccess, CalendarAuthorization::denied}) {
        SCOPED_TRACE(int(opened));
        std::promise<void> release;
        SharedCalendarStore store([released = release.get_future().share(), opened](std::stop_token) {
            released.wait();
            auto fake = std::make_unique<platform::FakeCalendarStore>();
            fake->access = opened;
            return fake;
        });
        EXPECT_EQ(store.authorization(), CalendarAuthorization::notDetermined) << "asking does not wait";
        std::vector<bool> answers;
        store.requestAccess([&](bool granted) { answers.push_back(granted); });
        QCoreApplication::processEvents();
        EXPECT_TRUE(answers.empty()) << "nothing is answered before the store knows";

        release.set_value();
        ASSERT_TRUE(testsupport::spinUntil([&] { return !answers.empty(); }, 10s));
        EXPECT_EQ(answers, std::vector<bool>{opened == CalendarAuthorization::fullAccess});
        EXPECT_EQ(store.authorization(), opened);
        // Once open, a request is answered at once.
        store.requestAccess([&](bool granted) { answers.push_back(granted); });
        EXPECT_EQ(answers.size(), 2u);
    }
}

TEST(SharedCalendarStore, AnObserverWithdrawnWhileOpeningNeverReachesTheStore) {
    HeldOpening opening;
    SharedCalendarStore store(opening.connect());
    store.observeChanges([] { ADD_FAILURE() << "withdrawn"; });
    store.stopObserving();
    opening.release.set_value();
    ASSERT_TRUE(testsupport::spinUntil([&] { return store.isOpen(); }, 10s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(opening.made->changeHandler);
}

TEST(SharedCalendarStore, DestroyedBeforeTheHandOverRunsLeavesNothingBehind) {
    auto store = std::make_unique<SharedCalendarStore>(
        [](std::stop_token) { return std::make_unique<platform::FakeCalendarStore>(); });
    store->observeChanges([] {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return store->isOpen(); }, 10s));
    store.reset();
    // The queued hand-over went with the store.
    QCoreApplication::processEvents();
    SUCCEED();
}

// Answers nothing; tests override what they watch.
class StubStore : public platform::CalendarStore {
public:
    QList<CalendarEvent> events(const QDateTime&, const QDateTime&) const override { return {}; }
    QString saveEvent(const CalendarEvent&) override { return {}; }
    platform::CalendarAuthorization authorization() const override { return {}; }
    QList<platform::CalendarSource> sources() const override { return {}; }
    QList<platform::CalendarInfo> calendars() const override { return {}; }
    std::optional<CalendarEvent> event(const QString&) const override { return std::nullopt; }
    void removeEvent(const QString&) override {}
    platform::CalendarInfo createCalendar(const QString&, const QString&) override { return {}; }
};

// Made by a connection that ignores being stopped; tells which thread dropped it, and whether it was ever
// watched.
class LateStore final : public StubStore {
public:
    explicit LateStore(std::shared_ptr<std::promise<bool>> dropped) : dropped_(std::move(dropped)) {}
    ~LateStore() override { dropped_->set_value(watched_); }
    void observeChanges(std::function<void()>) override { watched_ = true; }

private:
    std::shared_ptr<std::promise<bool>> dropped_;
    bool watched_ = false;
};

TEST(SharedCalendarStore, DestroyingItDuringASlowOpeningDoesNotWaitForIt) {
    // A connection that gives up when stopped, and one that goes on and answers a store nobody wants.
    for (const bool givesUp : {true, false}) {
        SCOPED_TRACE(givesUp);
        std::promise<void> release;
        auto dropped = std::make_shared<std::promise<bool>>();
        auto stopped = std::make_shared<std::promise<void>>();
        auto store = std::make_unique<SharedCalendarStore>(
            [givesUp, released = release.get_future().share(), dropped, stopped](std::stop_token stop) {
                // Bounded, so that a destructor that waits shows as slow rather than hanging the test.
                std::unique_ptr<platform::CalendarStore> made;
                if (givesUp) {
                    std::mutex m;
                    std::unique_lock lock(m);
                    std::condition_variable_any().wait_for(lock, stop, 3s, [] { return false; });
                    if (stop.stop_requested()) stopped->set_value();
                    dropped->set_value(false);
                } else {
                    released.wait_for(3s);
                    made = std::make_unique<LateStore>(dropped);
                }
                return made;
            });
        store->observeChanges([] { ADD_FAILURE() << "told after the store went"; });
        store->requestAccess([](bool) { ADD_FAILURE() << "answered after the store went"; });

        const auto before = std::chrono::steady_clock::now();
        store.reset();
        EXPECT_LT(std::chrono::steady_clock::now() - before, 1s) << "quitting waited for the calendar server";
        if (givesUp) {
            EXPECT_EQ(stopped->get_future().wait_for(10s), std::future_status::ready)
                << "the connection was not stopped";
        }
        release.set_value();
        auto late = dropped->get_future();
        ASSERT_EQ(late.wait_for(10s), std::future_status::ready);
        EXPECT_FALSE(late.get()) << "the late store was watched";
        QCoreApplication::processEvents();
    }
}

// Notes which calls overlap; each read waits a little so that overlaps can happen.
class OverlapProbe final : public StubStore {
public:
    mutable std::atomic<int> readers{0};
    mutable std::atomic<int> mostReaders{0};
    mutable std::atomic<bool> writing{false};
    mutable std::atomic<bool> overlapped{false};

    QList<CalendarEvent> events(const QDateTime&, const QDateTime&) const override {
        if (writing) overlapped = true;
        const int now = ++readers;
        int most = mostReaders;
        while (now > most && !mostReaders.compare_exchange_weak(most, now)) {
        }
        // Long enough for a second reader to come in while this one reads.
        for (int i = 0; i < 200 && mostReaders < 2; ++i) std::this_thread::sleep_for(1ms);
        --readers;
        return {};
    }
    QString saveEvent(const CalendarEvent&) override {
        writing = true;
        if (readers > 0) overlapped = true;
        std::this_thread::sleep_for(2ms);
        writing = false;
        return u"saved"_qs;
    }
};

TEST(SharedCalendarStore, ReadsRunSideBySideButAChangeNeverRunsDuringOne) {
    OverlapProbe* probe = nullptr;
    SharedCalendarStore store([&probe](std::stop_token) {
        auto p = std::make_unique<OverlapProbe>();
        probe = p.get();
        return p;
    });
    auto read = [&] {
        for (int i = 0; i < 5; ++i) store.events({}, {});
    };
    // A worker and the main thread read while another thread changes the calendar.
    auto worker = std::async(std::launch::async, read);
    auto writer = std::async(std::launch::async, [&] {
        for (int i = 0; i < 20; ++i) store.saveEvent({});
    });
    read();
    worker.get();
    writer.get();
    ASSERT_TRUE(probe);
    EXPECT_FALSE(probe->overlapped) << "a change ran during a read";
    EXPECT_EQ(probe->mostReaders, 2) << "a read on one thread need not wait for another's";
}

}  // namespace
