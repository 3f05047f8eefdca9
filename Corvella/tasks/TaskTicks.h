#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QUuid>
#include "TessalineUtils/QuitSequence.h"
#include <chrono>

namespace corvella {

class TasksLibrary;

// Tick-offs waiting out the short delay that lets a row's tick play before its task leaves the list.
// They are held beside the tasks library, not by the row that was tapped: a row that goes meanwhile
// (its list filtered, the reader turned to another note or closed) does not take the tick with it.
class TaskTicks : public QObject {
    Q_OBJECT
    // Changes whenever a tick starts waiting or lands; rows read `isPending` against it.
    Q_PROPERTY(int pendingCount READ pendingCount NOTIFY pendingChanged)
public:
    static constexpr std::chrono::milliseconds delay{450};

    // The library's own, made on first use and gone with the library.
    static TaskTicks& of(TasksLibrary& library);

    // Shows the task ticked at once and ticks it off after the delay; a second tick meanwhile does
    // nothing. `id` is a task id in any of QUuid's text forms.
    Q_INVOKABLE void tickOff(const QString& id);
    Q_INVOKABLE bool isPending(const QString& id) const;
    int pendingCount() const { return int(pending_.size()); }

signals:
    void pendingChanged();

private:
    explicit TaskTicks(TasksLibrary& library);
    // Ticks off what has waited long enough (every waiting task when `all`), then waits for the next.
    void land(bool all);

    TasksLibrary& library_;
    QHash<QUuid, QDeadlineTimer> pending_;
    QTimer next_;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella
