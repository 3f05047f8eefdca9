#pragma once

#include "platform/calendar/CalendarStore.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

class QObject;

namespace platform {

// One calendar store for the whole process: opened on a thread of its own, so that making it never waits for
// a calendar server, and usable from any thread. Reads may run side by side; a change waits for the reads
// under way and holds back new ones. Made, observed and destroyed on one thread (the main thread), where the
// changes are told.
class SharedCalendarStore final : public CalendarStore {
public:
    using Connect = std::function<std::unique_ptr<CalendarStore>()>;
    // `connect` runs on the store's own thread and must answer a store.
    explicit SharedCalendarStore(Connect connect);
    ~SharedCalendarStore() override;

    // Until the store is open, access is taken as granted: both desktop stores grant it, and asking must not
    // wait. Every other call waits for the store to be open.
    CalendarAuthorization authorization() const override;
    QList<CalendarSource> sources() const override;
    QList<CalendarInfo> calendars() const override;
    std::optional<CalendarEvent> event(const QString& id) const override;
    QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const override;
    QString saveEvent(const CalendarEvent& event) override;
    void removeEvent(const QString& id) override;
    CalendarInfo createCalendar(const QString& title, const QString& sourceID) override;
    // An observer given before the store is open is handed to it once it is.
    void observeChanges(std::function<void()> onChange) override;
    void stopObserving() override;

    bool isOpen() const;

private:
    CalendarStore& opened() const;
    void didOpen();

    mutable std::mutex openMutex_;
    mutable std::condition_variable openedCondition_;
    std::unique_ptr<CalendarStore> store_;  // set once, under openMutex_
    mutable std::shared_mutex access_;
    // The making thread's only.
    std::unique_ptr<QObject> home_;
    std::function<void()> observer_;
    bool handedOver_ = false;
    std::thread opener_;
};

// The desktop's calendar store (see makeDesktopCalendarStore), shared and opened in the background.
std::unique_ptr<SharedCalendarStore> makeSharedDesktopCalendarStore(const QString& icsFolder);

}  // namespace platform
