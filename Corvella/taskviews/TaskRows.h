#pragma once

#include "Corvella/tasks/TaskItem.h"

#include <QVariantList>
#include <QVariantMap>

namespace corvella::TaskRows {

// The drag payload and row key: the upper-case 36-character id.
QString idText(const QUuid& id);
// A task id read back from text: the standard UUID form, else none.
std::optional<QUuid> idFrom(const QString& text);

// One row for QML: id, title, subtitle, isDone, bucket, needsWaitingOn, draggable.
QVariantMap row(const TaskItem& task, const QString& subtitle, bool draggable);
// The Today rows' subtitle: the context text, then the placement reason.
QString todaySubtitle(const TaskItem& task);
// The Tasks pane's detail line: "Today", effort, context and life area joined by " · ", then the reason.
QString detailLine(const TaskItem& task, bool isToday);

// The three lists a task can be filed in from a menu, leaving out its own (done is ticked, not filed).
QVariantList fileTargets(const TaskItem& task);

}  // namespace corvella::TaskRows

class QUndoStack;

namespace corvella {
class TasksLibrary;

// What a task row's controls do, shared by the panes; each answers whether it acted.
namespace TaskActions {
// Ticks an open task off, or reopens a done one into Next.
bool toggleDone(TasksLibrary& library, const QString& id);
bool file(TasksLibrary& library, const QString& id, const QString& bucket);
// Deletes with an undo in `undo` when there is one.
bool remove(TasksLibrary& library, const QString& id, QUndoStack* undo);
// A typed line as a new task in Next; false when it clips to nothing.
bool addTyped(TasksLibrary& library, const QString& text);
}  // namespace TaskActions

}  // namespace corvella
