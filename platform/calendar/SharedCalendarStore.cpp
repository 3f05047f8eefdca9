#include "platform/calendar/SharedCalendarStore.h"

#include "platform/calendar/EdsCalendarStore.h"

#include <pthread.h>
#include <QObject>

namespace platform {

SharedCalendarStore::SharedCalendarStore(Connect connect) : home_(std::make_unique<QObject>()) {
    opener_ = std::thread([this, connect = std::move(connect)] {
        pthread_setname_np(pthread_self(), "calendar-open");
        std::unique_ptr<CalendarStore> store = connect();
        {
            std::lock_guard lock(openMutex_);
            store_ = std::move(store);
        }
        openedCondition_.notify_all();
        // Observers live on the making thread; the destructor joins this thread before `home_` goes, and with
        // it this call if it has not run.
        QMetaObject::invokeMethod(
            home_.get(), [this] { didOpen(); }, Qt::QueuedConnection);
    });
}

SharedCalendarStore::~SharedCalendarStore() {
    if (opener_.joinable()) opener_.join();
    home_.reset();
}

bool SharedCalendarStore::isOpen() const {
    std::lock_guard lock(openMutex_);
    return store_ != nullptr;
}

CalendarStore& SharedCalendarStore::opened() const {
    std::unique_lock lock(openMutex_);
    openedCondition_.wait(lock, [this] { return store_ != nullptr; });
    return *store_;
}

void SharedCalendarStore::didOpen() {
    handedOver_ = true;
    if (observer_) opened().observeChanges(observer_);
}

CalendarAuthorization SharedCalendarStore::authorization() const {
    if (!isOpen()) return CalendarAuthorization::fullAccess;
    CalendarStore& store = opened();
    std::shared_lock lock(access_);
    return store.authorization();
}

QList<CalendarSource> SharedCalendarStore::sources() const {
    CalendarStore& store = opened();
    std::shared_lock lock(access_);
    return store.sources();
}

QList<CalendarInfo> SharedCalendarStore::calendars() const {
    CalendarStore& store = opened();
    std::shared_lock lock(access_);
    return store.calendars();
}

std::optional<CalendarEvent> SharedCalendarStore::event(const QString& id) const {
    CalendarStore& store = opened();
    std::shared_lock lock(access_);
    return store.event(id);
}

QList<CalendarEvent> SharedCalendarStore::events(const QDateTime& from, const QDateTime& to) const {
    CalendarStore& store = opened();
    std::shared_lock lock(access_);
    return store.events(from, to);
}

QString SharedCalendarStore::saveEvent(const CalendarEvent& event) {
    CalendarStore& store = opened();
    std::unique_lock lock(access_);
    return store.saveEvent(event);
}

void SharedCalendarStore::removeEvent(const QString& id) {
    CalendarStore& store = opened();
    std::unique_lock lock(access_);
    store.removeEvent(id);
}

CalendarInfo SharedCalendarStore::createCalendar(const QString& title, const QString& sourceID) {
    CalendarStore& store = opened();
    std::unique_lock lock(access_);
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
    return std::make_unique<SharedCalendarStore>([icsFolder] { return makeDesktopCalendarStore(icsFolder); });
}

}  // namespace platform
