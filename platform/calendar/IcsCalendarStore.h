#pragma once

#include "platform/calendar/CalendarStore.h"

#include <QStringList>
#include <memory>

class QFileSystemWatcher;

namespace platform {

// Calendars as iCalendar files in one folder: each "<id>.ics" is a calendar titled by its X-WR-CALNAME
// (its file name when it has none), every event is a VEVENT named by its UID. The folder is one local
// source; a file the user cannot write is a read-only calendar. Files are read afresh on each call, so
// edits made by other programs show at once.
class IcsCalendarStore final : public CalendarStore {
public:
    explicit IcsCalendarStore(QString folder, QStringList ownAddresses = {});
    ~IcsCalendarStore() override;

    // "<data folder>/Calendars".
    static QString defaultFolder();
    const QString& folder() const { return folder_; }

    CalendarAuthorization authorization() const override;
    QList<CalendarSource> sources() const override;
    QList<CalendarInfo> calendars() const override;
    std::optional<CalendarEvent> event(const QString& id) const override;
    QList<CalendarEvent> events(const QDateTime& from, const QDateTime& to) const override;
    QString saveEvent(const CalendarEvent& event) override;
    void removeEvent(const QString& id) override;
    CalendarInfo createCalendar(const QString& title, const QString& sourceID) override;
    // Watches the folder and its files; edits by other programs are told too.
    void observeChanges(std::function<void()> onChange) override;
    void stopObserving() override;

private:
    QString fileOf(const QString& calendarID) const;
    QStringList calendarIDs() const;

    QString folder_;
    QStringList ownAddresses_;  // lower-case; an attendee with one of them is the current user
    std::unique_ptr<QFileSystemWatcher> watcher_;
};

}  // namespace platform
