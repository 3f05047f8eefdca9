#include "platform/calendar/SharedCalendarStore.h"

#include "platform/calendar/EdsCalendarStore.h"

#include <pthread.h>
#include <QObject>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform {

struct SharedCalendarStore::Opening {
    std::mutex mutex;
    std::condition_variable openedCondition;
    std::unique_ptr<CalendarStore> store;  // set once, under the mutex
    bool finished = false;
    // Under the mutex; cleared when the shared store goes, after which the opening thread touches nothing of it.
    SharedCalendarStore* owner = nullptr;
    QObject* home = nullptr;
    std::stop_source stop;
};

SharedCalendarStore::SharedCalendarStore(Connect connect)
    : opening_(std::make_shared<Opening>()), home_(std::make_unique<QObject>()) {
    opening_->owner = this;
    opening_->home = home_.get();
    // Detached: quitting must not wait for a calendar server that is slow to answer. The thread holds only the
    // shared opening state.
    std::thread([opening = opening_, connect = std::move(connect)] {
        pthread_setname_np(pthread_self(), "calendar-open");
        std::unique_ptr<CalendarStore> store;
        try {
            store = connect(opening->stop.get_token());
        } catch (const std::exception&) {
        }
        std::lock_guard lock(opening->mutex);
        // Gone meanwhile: the late store is dropped here, on this thread, never having been handed out.
        if (!opening->owner) return;
        opening->store = std::move(store);
        opening->finished = true;
        opening->openedCondition.notify_all();
        if (!opening->store) return;
        // Observers live on the making thread; the queued call goes with `home` if the store goes first.
        QMetaObject::invokeMethod(
            opening->home, [owner = opening->owner] { owner->didOpen(); }, Qt::QueuedConnection);
    }).detach();
}

SharedCalendarStore::~SharedCalendarStore() {
    close();
}

void SharedCalendarStore::close() {
    std::unique_ptr<CalendarStore> store;
    {
        std::lock_guard lock(opening_->mutex);
        opening_->owner = nullptr;
        opening_->home = nullptr;
        // An open store was watched on this thread, so it is closed here too.
        store = std::move(opening_->store);
        // Waiting readers are answered: the store could not be opened.
        opening_->finished = true;
        opening_->openedCondition.notify_all();
    }
    observer_ = nullptr;
    accessRequests_.clear();
    handedOver_ = false;
    // A connection under way gives up early where it can.
    opening_->stop.request_stop();
    home_.reset();
    // Calls under way on other threads end before the store goes; later ones find it closed. Not destroyed
    // under the lock: closing it may run the event loop's sources, and with them a call to this store.
    { const std::unique_lock closing(access_); }
    store.reset();
}

bool SharedCalendarStore::isOpen() const {
    std::lock_guard lock(opening_->mutex);
    return opening_->store != nullptr;
}

CalendarStore& SharedCalendarStore::opened() const {
    std::unique_lock lock(opening_->mutex);
    opening_->openedCondition.wait(lock, [this] { return opening_->finished; });
    if (!opening_->store) throw CalendarError("the calendar store could not be opened");
    return *opening_->store;
}

void SharedCalendarStore::didOpen() {
    handedOver_ = true;
    CalendarStore& store = opened();
    if (observer_) store.observeChanges(observer_);
    for (auto& done : std::exchange(accessRequests_, {})) store.requestAccess(std::move(done));
}

CalendarAuthorization SharedCalendarStore::authorization() const {
    if (!isOpen()) return CalendarAuthorization::notDetermined;
    std::shared_lock lock(access_);
    CalendarStore& store = opened();
    return store.authorization();
}

void SharedCalendarStore::requestAccess(std::function<void(bool granted)> done) {
    if (handedOver_)
        opened().requestAccess(std::move(done));
    else
        accessRequests_.push_back(std::move(done));
}

QList<CalendarSource> SharedCalendarStore::sources() const {
    std::shared_lock lock(access_);
    CalendarStore& store = opened();
    return store.sources();
}

QList<CalendarInfo> SharedCalendarStore::calendars() const {
    std::shared_lock lock(access_);
    CalendarStore& store = opened();
    return store.calendars();
}

std::optional<CalendarEvent> SharedCalendarStore::event(const QString& id) const {
    std::shared_lock lock(access_);
    CalendarStore& store = opened();
    return store.event(id);
}

QList<CalendarEvent> SharedCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    std::shared_lock lock(access_);
    CalendarStore& store = opened();
    return store.events(from, to);
}

QString SharedCalendarStore::saveEvent(const CalendarEvent& event) {
    std::unique_lock lock(access_);
    CalendarStore& store = opened();
    return store.saveEvent(event);
}

void SharedCalendarStore::removeEvent(const QString& id) {
    std::unique_lock lock(access_);
    CalendarStore& store = opened();
    store.removeEvent(id);
}

CalendarInfo SharedCalendarStore::createCalendar(const QString& title, const QString& sourceID) {
    std::unique_lock lock(access_);
    CalendarStore& store = opened();
    return store.createCalendar(title, sourceID);
}

void SharedCalendarStore::observeChanges(std::function<void()> onChange) {
    observer_ = std::move(onChange);
    if (handedOver_) opened().observeChanges(observer_);
}

void SharedCalendarStore::stopObserving() {
    observer_ = nullptr;
    if (handedOver_) opened().stopObserving();
}

std::unique_ptr<SharedCalendarStore> makeSharedDesktopCalendarStore(const QString& icsFolder) {
    return std::make_unique<SharedCalendarStore>(
        [icsFolder](std::stop_token stop) { return makeDesktopCalendarStore(icsFolder, stop); });
}

}  // namespace platform
