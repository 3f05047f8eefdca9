#pragma once

#include "Corvella/tasks/TaskItem.h"
#include "platform/calendar/CalendarStore.h"

#include <QDateTime>
#include <optional>

namespace corvella {

// Carries a task's time block into the calendar titled "Corvella", and reports what became of an event
// the user may have moved. It never changes or removes an event that lies in any other calendar.
class TimeBlockWriter {
public:
    static const QString calendarTitle;  // "Corvella"

    struct BlockState {
        enum class Kind { moved, unchanged, gone };
        Kind kind = Kind::gone;
        QDateTime to;  // for moved
        bool operator==(const BlockState&) const = default;
        static BlockState moved(QDateTime at) { return {Kind::moved, std::move(at)}; }
        static BlockState unchanged() { return {Kind::unchanged, {}}; }
        static BlockState gone() { return {}; }
    };

    explicit TimeBlockWriter(platform::CalendarStore& store) : store_(&store) {}

    // Writes or moves the task's event; answers its identifier, or none.
    std::optional<QString> write(const TaskItem& task) const;
    void remove(const TaskItem& task) const;
    BlockState state(const TaskItem& task) const;

    std::optional<platform::CalendarInfo> ownCalendar() const;
    std::optional<platform::CalendarSource> writableSource() const;
    std::optional<platform::CalendarEvent> existingEvent(const TaskItem& task) const;

private:
    bool inOwnCalendar(const platform::CalendarEvent& event) const;

    platform::CalendarStore* store_;
};

// The nearest five-minute mark counted from 1 January 2001 UTC, halves away from zero.
QDateTime roundedBlockStart(const QDateTime& start);

}  // namespace corvella
