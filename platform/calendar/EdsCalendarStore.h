#pragma once

#include "platform/calendar/CalendarStore.h"

#include <memory>
#include <stop_token>

namespace platform {

// The desktop's calendars through Evolution Data Server: every enabled calendar of its registry, grouped by
// the registry's parent sources. The user is whoever the mail identities or a calendar's own account name.
// Reads may come from any thread; changes are told on the main thread.
class EdsCalendarStore final : public CalendarStore {
public:
    // None when the data server does not answer on the session bus, or once `stop` is requested.
    static std::unique_ptr<EdsCalendarStore> connect(std::stop_token stop = {});
    ~EdsCalendarStore() override;

    CalendarAuthorization authorization() const override;
    QList<CalendarSource> sources() const override;
    QList<CalendarInfo> calendars() const override;
    std::optional<CalendarEvent> event(const QString& id) const override;
    QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const override;
    QString saveEvent(const CalendarEvent& event) override;
    void removeEvent(const QString& id) override;
    CalendarInfo createCalendar(const QString& title, const QString& sourceID) override;
    // Told for changed events of any calendar and for calendars added, removed, switched on or off.
    void observeChanges(std::function<void()> onChange) override;
    void stopObserving() override;

    struct Private;

private:
    explicit EdsCalendarStore(std::unique_ptr<Private> d);
    std::unique_ptr<Private> d_;
};

// The desktop's calendar store: Evolution Data Server where it answers, else the folder of iCalendar files.
// None once `stop` is requested.
std::unique_ptr<CalendarStore> makeDesktopCalendarStore(const QString& icsFolder, std::stop_token stop = {});

}  // namespace platform
