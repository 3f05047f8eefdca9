#pragma once

#include "platform/calendar/CalendarStore.h"

#include <memory>
#include <shared_mutex>
#include <stop_token>
#include <vector>

class QObject;

namespace platform {

// One calendar store for the whole process: opened on a thread of its own, so that making it never waits for
// a calendar server, and usable from any thread. Reads may run side by side; a change waits for the reads
// under way and holds back new ones. Made, observed and destroyed on one thread (the main thread), where the
// changes are told. Destroying it never waits for an opening under way.
class SharedCalendarStore final : public CalendarStore {
public:
    // Runs on the store's own thread and answers a store. Once `stop` is requested the shared store is gone:
    // it should give up soon, and may answer none; whatever it answers then is dropped on that thread.
    using Connect = std::function<std::unique_ptr<CalendarStore>(std::stop_token stop)>;
    explicit SharedCalendarStore(Connect connect);
    ~SharedCalendarStore() override;

    // Not determined until the store is open, so that nobody acts as if access were granted or refused.
    CalendarAuthorization authorization() const override;
    // Answered on the making thread once the store is open; never, when this store goes first.
    void requestAccess(std::function<void(bool granted)> done) override;
    // Every other call waits for the store to be open.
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
    // Closes the desktop's store now (at quit, while the event loop runs: closing it runs the loop's
    // sources); from then on the store answers as one that could not be opened.
    void close();

private:
    struct Opening;
    CalendarStore& opened() const;
    void didOpen();

    // Shared with the opening thread, which may outlive this object.
    std::shared_ptr<Opening> opening_;
    mutable std::shared_mutex access_;
    // The making thread's only.
    std::unique_ptr<QObject> home_;
    std::function<void()> observer_;
    std::vector<std::function<void(bool)>> accessRequests_;
    bool handedOver_ = false;
};

// The desktop's calendar store (see makeDesktopCalendarStore), shared and opened in the background.
std::unique_ptr<SharedCalendarStore> makeSharedDesktopCalendarStore(const QString& icsFolder);

}  // namespace platform
