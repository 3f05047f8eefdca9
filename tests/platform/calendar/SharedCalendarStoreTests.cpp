#include "platform/calendar/FakeCalendarStore.h"
#include "platform/calendar/SharedCalendarStore.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <future>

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
        return [this] {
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
    EXPECT_EQ(store.authorization(), platform::CalendarAuthorization::fullAccess) << "asking does not wait";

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
    auto store = std::make_unique<SharedCalendarStore>([] { return std::make_unique<platform::FakeCalendarStore>(); });
    store->observeChanges([] {});
    ASSERT_TRUE(testsupport::spinUntil([&] { return store->isOpen(); }, 10s));
    store.reset();
    // The queued hand-over went with the store.
    QCoreApplication::processEvents();
    SUCCEED();
}

// Notes which calls overlap; each read waits a little so that overlaps can happen.
class OverlapProbe final : public platform::CalendarStore {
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
    platform::CalendarAuthorization authorization() const override { return {}; }
    QList<platform::CalendarSource> sources() const override { return {}; }
    QList<platform::CalendarInfo> calendars() const override { return {}; }
    std::optional<CalendarEvent> event(const QString&) const override { return std::nullopt; }
    void removeEvent(const QString&) override {}
    platform::CalendarInfo createCalendar(const QString&, const QString&) override { return {}; }
};

TEST(SharedCalendarStore, ReadsRunSideBySideButAChangeNeverRunsDuringOne) {
    OverlapProbe* probe = nullptr;
    SharedCalendarStore store([&probe] {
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
