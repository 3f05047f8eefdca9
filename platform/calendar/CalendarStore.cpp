#include "platform/calendar/CalendarStore.h"

namespace platform {

std::optional<CalendarInfo> CalendarStore::calendar(const QString& id) const {
    if (id.isEmpty()) return std::nullopt;
    for (const CalendarInfo& c : calendars())
        if (c.id == id) return c;
    return std::nullopt;
}

}  // namespace platform
