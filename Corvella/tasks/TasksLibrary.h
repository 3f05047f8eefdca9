#pragma once

#include "Corvella/notes/LibraryDirectoryWatcher.h"
#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/server/ProfileLearning.h"
#include "Corvella/server/ProfileStore.h"
#include "Corvella/tasks/ClientDirectory.h"
#include "Corvella/tasks/DailyFocus.h"
#include "Corvella/tasks/ProposedTask.h"
#include "Corvella/tasks/TaskItem.h"
#include "Corvella/tasks/TaskStore.h"
#include "Corvella/tasks/TimeBlockWriter.h"
#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QPair>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QUndoStack;

namespace tessaline {
class Preferences;
}

namespace corvella {

// What a tasks library is given besides its place.
struct TasksEnvironment {
    tessaline::Clock* clock = nullptr;              // system clock when null
    tessaline::Preferences* preferences = nullptr;  // Preferences::standard() when null
};

// The application's one store of tasks, and beside them of the "About you" profile, each day's
// commitment and the client directory. Lives on the main thread: task files are written, deleted and
// re-read on the library folder's serial queue; focus, profile and client files are written at once.
class TasksLibrary final : public QObject, public ProfileLearning::ProfileOwner {
    Q_OBJECT

public:
    using Environment = struct TasksEnvironment;

    // Loads synchronously. A given task store is used as is; otherwise the location's "Tasks" folder.
    TasksLibrary(NotesLocation location, std::optional<TaskStore> store = std::nullopt, Environment environment = {},
                 QObject* parent = nullptr);
    ~TasksLibrary() override;

    // Made on first use with the location in use; never released.
    static TasksLibrary& shared();
    // The shared library when something has made it; never makes it.
    static TasksLibrary* existing();

    // State.
    const QList<TaskItem>& tasks() const { return tasks_; }
    Profile profile() const override { return profile_; }
    const QList<DailyFocus>& days() const { return days_; }
    const ClientDirectory& clients() const { return clients_; }
    NotesLocation location() const { return location_; }
    const TaskStore& taskStore() const { return taskStore_; }
    const ProfileStore& profileStore() const { return profileStore_; }
    const FocusStore& focusStore() const { return focusStore_; }
    const ClientDirectoryStore& clientStore() const { return clientStore_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const LibraryDirectoryWatcher* watcher() const { return watcher_.get(); }
    LibraryFolder& folder() const { return *folder_; }
    tessaline::Clock& clock() const { return *clock_; }
    tessaline::Preferences& preferences() const { return *preferences_; }

    // Memory only; an equal value is stored without notice.
    void setTasks(const QList<TaskItem>& tasks);
    void setProfile(const Profile& profile);
    void setDays(const QList<DailyFocus>& days);
    void setClients(const ClientDirectory& clients);
    void setLastError(const std::optional<QString>& error);

    // Loading, watching and moving.
    void reload();
    QCoro::Task<> relocate(NotesLocation target);
    void startWatching();
    QCoro::Task<> applyFolderChange(FolderChange change);
    // Waits until the work queued so far on the current folder has run.
    QCoro::Task<> drain();

    // Tasks.
    void saveTask(TaskItem task, bool stamp);
    void moveTask(const QUuid& id, TaskBucket bucket);
    void deleteTask(const TaskItem& task);
    // Undo in `undo` brings the deleted task back, without its time block; redo deletes it again.
    void registerDeleteUndo(const TaskItem& task, QUndoStack* undo);
    QList<TaskItem> addProposedTasks(const QList<ProposedTask>& proposals, const std::optional<QUuid>& noteID);
    void applyPlacements(const QList<TaskPlacement>& placements);
    std::optional<TaskItem> task(const QUuid& id) const;
    int countInBucket(TaskBucket bucket) const;
    QList<TaskItem> tasksInBucket(TaskBucket bucket, const QString& query,
                                  const std::optional<QString>& project = std::nullopt) const;
    QList<TaskItem> tasksForNote(const QUuid& noteID) const;

    // Focus days, profile and clients.
    void saveFocus(const DailyFocus& day);
    void updateProfile(const Profile& suggested) override;
    void updateClients(const ClientDirectory& clients);

    // The day's commitment.
    std::optional<DailyFocus> todayFocus() const;
    std::optional<DailyFocus> yesterdayFocus() const;
    bool commitProposal(const CoachProposal& proposal, const QList<TaskItem>& numbered);
    void closeFocus(const DailyFocus& day, FocusStatus status);
    QList<TaskItem> dueToday() const;
    QList<TaskItem> supportingTasks() const;
    QPair<int, int> supportingProgress() const;
    QList<TaskItem> alongsideCandidates() const;
    QStringList projects() const;

    // Start of the current local day.
    QDateTime todayStart() const;
    bool isToday(const QDateTime& moment) const;

    // Time blocks. The calendar store is the app's calendar access; until one is given the calendar
    // counts as unavailable and blocks stay inside the app.
    void setCalendarStore(platform::CalendarStore* store) { calendar_ = store; }
    platform::CalendarStore* calendarStore() const { return calendar_; }
    // A writer when the calendar is on, blocks may be written and access is full; else none.
    std::optional<TimeBlockWriter> blockWriter() const;
    void scheduleBlock(const QUuid& id, const QDateTime& start);
    void clearBlock(const QUuid& id);
    // The day's blocked open tasks, earliest first.
    QList<TaskItem> blocks(const QDate& day) const;
    void followCalendarBlocks();

signals:
    void tasksChanged();
    void profileChanged();
    void daysChanged();
    void clientsChanged();
    void locationChanged();
    void storesChanged();
    void lastErrorChanged();
    // A focus or clients file that could not be read was copied aside before being replaced (or, when no
    // copy could be made, left as it was): `notice` says which and where, for the user to be told.
    void keptUnreadableFile(const QString& notice);

private:
    void tellKept(const std::optional<QString>& notice);
    void rootStoresAt(const QString& root);
    void recordSave(const QUuid& id) { saves_.recordSave(id); }
    void writeTask(const TaskItem& task);
    void removeBlockEvent(const TaskItem& task);

    tessaline::Clock* clock_;
    tessaline::Preferences* preferences_;
    QList<TaskItem> tasks_;
    Profile profile_;
    QList<DailyFocus> days_;
    ClientDirectory clients_;
    NotesLocation location_;
    TaskStore taskStore_;
    ProfileStore profileStore_;
    FocusStore focusStore_;
    ClientDirectoryStore clientStore_;
    std::shared_ptr<LibraryFolder> folder_;
    SaveLog saves_;
    std::unique_ptr<LibraryDirectoryWatcher> watcher_;
    std::optional<QString> lastError_;
    platform::CalendarStore* calendar_ = nullptr;
};

// Life areas named on `tasks` (trimmed, case-blind, first written form), most recently used first.
QStringList lifeAreasByRecentUse(const QList<TaskItem>& tasks);

// The planning coach's input: the profile, the numbered open tasks, quiet life areas and the last
// fortnight of commitments, cut to 36,000 characters. Number n is element n - 1 of `numbered`.
QString focusCoachInput(const Profile& profile, const QList<TaskItem>& numbered, const QList<DailyFocus>& days,
                        const QDateTime& now);

}  // namespace corvella
