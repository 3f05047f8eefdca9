#include "Corvella/tasks/TimeBlockWriter.h"

#include "TessalineUtils/Logging.h"

#include <QCoreApplication>
#include <cmath>

CORVELLA_LOG(lcTimeBlockWriter, "TimeBlockWriter")

namespace corvella {

using platform::CalendarError;
using platform::CalendarEvent;
using platform::CalendarInfo;
using platform::CalendarSource;

const QString TimeBlockWriter::calendarTitle = QStringLiteral("Corvella");

QDateTime roundedBlockStart(const QDateTime& start) {
    constexpr qint64 referenceMs = 978'307'200'000;  // 2001-01-01T00:00:00Z
    const double seconds = double(start.toMSecsSinceEpoch() - referenceMs) / 1000.0;
    const double marks = std::round(seconds / 300.0);
    return QDateTime::fromMSecsSinceEpoch(referenceMs + qint64(marks) * 300'000, Qt::UTC);
}

bool TimeBlockWriter::inOwnCalendar(const CalendarEvent& event) const {
    const auto calendar = store_->calendar(event.calendarID);
    return calendar && calendar->title == calendarTitle;
}

std::optional<CalendarEvent> TimeBlockWriter::existingEvent(const TaskItem& task) const {
    if (!task.blockEventID) return std::nullopt;
    auto event = store_->event(*task.blockEventID);
    if (!event || !inOwnCalendar(*event)) return std::nullopt;
    return event;
}

std::optional<CalendarSource> TimeBlockWriter::writableSource() const {
    const QList<CalendarSource> sources = store_->sources();
    using Kind = CalendarSource::Kind;
    for (const CalendarSource& s : sources)
        if (s.kind == Kind::local) return s;
    for (const CalendarSource& s : sources)
        if (s.kind == Kind::calDAV && s.title.toLower() == u"icloud") return s;
    for (const CalendarSource& s : sources)
        if (s.kind != Kind::subscribed && s.kind != Kind::birthdays) return s;
    return std::nullopt;
}

std::optional<CalendarInfo> TimeBlockWriter::ownCalendar() const {
    for (const CalendarInfo& c : store_->calendars())
        if (c.title == calendarTitle && c.writable) return c;
    const auto source = writableSource();
    if (!source) {
        qCCritical(lcTimeBlockWriter, "no writable calendar source; blocks stay inside Corvella");
        return std::nullopt;
    }
    try {
        return store_->createCalendar(calendarTitle, source->id);
    } catch (const CalendarError& e) {
        qCCritical(lcTimeBlockWriter, "could not make the calendar: %s", e.what());
        return std::nullopt;
    }
}

std::optional<QString> TimeBlockWriter::write(const TaskItem& task) const {
    if (!task.scheduledStart || task.bucket == TaskBucket::done) {
        remove(task);
        return std::nullopt;
    }
    const auto calendar = ownCalendar();
    if (!calendar) return std::nullopt;
    CalendarEvent event = existingEvent(task).value_or(CalendarEvent{});
    event.calendarID = calendar->id;
    event.title = task.title;
    event.start = *task.scheduledStart;
    event.end = task.scheduledStart->addSecs(TaskEfforts::blockDuration(task.effort));
    event.notes = QCoreApplication::translate("TimeBlockWriter", "Time blocked in Corvella.");
    event.busy = calendar->supportsBusy;
    try {
        const QString id = store_->saveEvent(event);
        if (id.isEmpty()) return std::nullopt;
        return id;
    } catch (const CalendarError& e) {
        qCCritical(lcTimeBlockWriter, "could not write a block: %s", e.what());
        return std::nullopt;
    }
}

void TimeBlockWriter::remove(const TaskItem& task) const {
    if (!task.blockEventID) return;
    const auto event = store_->event(*task.blockEventID);
    // An event the user moved into another calendar is theirs now.
    if (!event || !inOwnCalendar(*event)) return;
    try {
        store_->removeEvent(event->id);
    } catch (const CalendarError& e) {
        qCCritical(lcTimeBlockWriter, "could not remove a block: %s", e.what());
    }
}

TimeBlockWriter::BlockState TimeBlockWriter::state(const TaskItem& task) const {
    if (!task.blockEventID) return BlockState::gone();
    const auto event = store_->event(*task.blockEventID);
    if (!event || !inOwnCalendar(*event) || !task.scheduledStart) return BlockState::gone();
    if (std::abs(task.scheduledStart->msecsTo(event->start)) > 60000) return BlockState::moved(event->start);
    return BlockState::unchanged();
}

}  // namespace corvella
