#include "Corvella/tasks/TasksLibrary.h"

#include "Corvella/notes/RecordFiles.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>

CORVELLA_LOG(lcTasksLibrary, "TasksLibrary")

namespace corvella {

namespace {

QString tasksFolder(const QString& root) {
    return root + QStringLiteral("/Tasks");
}

TaskStore storeFor(NotesLocation location) {
    return TaskStore{tasksFolder(NotesLocations::folder(location)), location == NotesLocation::iCloud};
}

void sortLatestDayFirst(QList<DailyFocus>& days) {
    std::stable_sort(days.begin(), days.end(), [](const DailyFocus& a, const DailyFocus& b) { return a.day > b.day; });
}

QSet<QUuid> idsOf(const QList<TaskItem>& tasks) {
    QSet<QUuid> ids;
    ids.reserve(tasks.size());
    for (const TaskItem& t : tasks) ids.insert(t.id);
    return ids;
}

// Set by the first call of shared(); cleared when that library is deleted.
TasksLibrary* sharedTasksLibrary = nullptr;

}  // namespace

TasksLibrary::TasksLibrary(NotesLocation location, std::optional<TaskStore> store, Environment environment,
                           QObject* parent)
    : QObject(parent),
      clock_(environment.clock ? environment.clock : &tessaline::Clock::system()),
      preferences_(environment.preferences ? environment.preferences : &tessaline::Preferences::standard()),
      profile_(Profile::empty(clock_->now())),
      location_(location),
      taskStore_(store ? *store : storeFor(location)),
      folder_(std::make_shared<LibraryFolder>(taskStore_.resolvesConflicts)) {
    rootStoresAt(NotesLocations::folder(location));
    // The first read runs on this thread: views open on a loaded list.
    const RecordChanges<TaskItem> changes = RecordFiles::readChanges<TaskItem>(taskStore_, std::nullopt, {}, *folder_);
    tasks_ = RecordFiles::applyChanges<TaskItem>(changes, {}, {});
    folder_->enqueue([store = taskStore_] { RecordFiles::removeLeftoverWrites(store); });
    profile_ = profileStore_.load();
    days_ = focusStore_.readDays();
    sortLatestDayFirst(days_);
    clients_ = clientStore_.load();
    startWatching();
}

TasksLibrary::~TasksLibrary() {
    if (watcher_) watcher_->stop();
    if (sharedTasksLibrary == this) sharedTasksLibrary = nullptr;
}

TasksLibrary& TasksLibrary::shared() {
    if (!sharedTasksLibrary)
        sharedTasksLibrary = new TasksLibrary(NotesLocations::inUse(tessaline::Preferences::standard()), std::nullopt);
    return *sharedTasksLibrary;
}

TasksLibrary* TasksLibrary::existing() {
    return sharedTasksLibrary;
}

void TasksLibrary::rootStoresAt(const QString& root) {
    profileStore_ = ProfileStore{root + QStringLiteral("/Profile"), clock_};
    focusStore_ = FocusStore{root + QStringLiteral("/Focus")};
    clientStore_ = ClientDirectoryStore{root + QStringLiteral("/Profile")};
    emit storesChanged();
}

void TasksLibrary::setTasks(const QList<TaskItem>& tasks) {
    if (tasks == tasks_) return;
    tasks_ = tasks;
    emit tasksChanged();
}

void TasksLibrary::setProfile(const Profile& profile) {
    if (profile == profile_) return;
    profile_ = profile;
    emit profileChanged();
}

void TasksLibrary::setDays(const QList<DailyFocus>& days) {
    if (days == days_) return;
    days_ = days;
    emit daysChanged();
}

void TasksLibrary::setClients(const ClientDirectory& clients) {
    if (clients == clients_) return;
    clients_ = clients;
    emit clientsChanged();
}

void TasksLibrary::setLastError(const std::optional<QString>& error) {
    if (error == lastError_) return;
    lastError_ = error;
    emit lastErrorChanged();
}

void TasksLibrary::tellKept(const std::optional<QString>& notice) {
    if (!notice) return;
    setLastError(notice);
    emit keptUnreadableFile(*notice);
}

void TasksLibrary::reload() {
    const NotesLocation effective = NotesLocations::inUse(*preferences_);
    if (effective != location_) {
        location_ = effective;
        emit locationChanged();
        taskStore_ = storeFor(effective);
        folder_ = std::make_shared<LibraryFolder>(taskStore_.resolvesConflicts);
        startWatching();
    }
    rootStoresAt(NotesLocations::folder(location_));
    setProfile(profileStore_.load());
    QList<DailyFocus> days = focusStore_.readDays();
    sortLatestDayFirst(days);
    setDays(days);
    setClients(clientStore_.load());

    QPointer<TasksLibrary> self(this);
    auto follow = [](QPointer<TasksLibrary> self) -> QCoro::Task<> {
        auto merging = self->applyFolderChange(FolderChange::all());
        co_await std::move(merging);
        if (self) self->followCalendarBlocks();
    };
    follow(self);
}

void TasksLibrary::startWatching() {
    if (watcher_) watcher_->stop();
    watcher_ = LibraryDirectoryWatcher::startOnMainThread(
        taskStore_.directory, this, [this](const FolderChange& change) { applyFolderChange(change); });
}

QCoro::Task<> TasksLibrary::applyFolderChange(FolderChange change) {
    QPointer<TasksLibrary> self(this);
    const TaskStore store = taskStore_;
    const std::shared_ptr<LibraryFolder> folder = folder_;
    const qint64 startMark = saves_.mark();

    const std::optional<QSet<QUuid>> changed = RecordFiles::changedRecords(store, change);
    if (changed && changed->isEmpty()) co_return;
    const QSet<QUuid> known = idsOf(tasks_);
    LibraryFolder* worker = folder.get();
    auto job = [store, changed, known, worker] {
        return RecordFiles::readChanges<TaskItem>(store, changed, known, *worker);
    };
    auto reading = folder->run(job);
    const RecordChanges<TaskItem> found = co_await std::move(reading);
    // Re-rooted meanwhile: the read belongs to the old folder.
    if (!self || self->folder_ != folder || found.isEmpty()) co_return;
    setTasks(RecordFiles::applyChanges<TaskItem>(found, tasks_, saves_.savedSince(startMark), folder.get()));
}

QCoro::Task<> TasksLibrary::drain() {
    std::shared_ptr<LibraryFolder> folder = folder_;
    auto barrier = [] { return true; };
    auto waiting = folder->run(barrier);
    co_await std::move(waiting);
}

QCoro::Task<> TasksLibrary::relocate(NotesLocation target) {
    if (target == location_) co_return;
    if (!NotesLocations::isAvailable(target)) {
        setLastError(QCoreApplication::translate("TasksLibrary",
                                                 "No synced folder is set up, so there is nowhere to put your notes."));
        co_return;
    }
    QPointer<TasksLibrary> self(this);
    const TaskStore oldStore = taskStore_;
    const std::shared_ptr<LibraryFolder> oldFolder = folder_;
    taskStore_ = storeFor(target);
    folder_ = std::make_shared<LibraryFolder>(taskStore_.resolvesConflicts);
    emit storesChanged();

    struct Outcome {
        std::optional<TaskStore::MoveOutcome> moved;
        QString error;
    };
    const QString destination = taskStore_.directory;
    auto job = [oldStore, destination] {
        Outcome out;
        try {
            out.moved = oldStore.moveRecords(destination);
        } catch (const Error& e) {
            out.error = e.message();
        }
        return out;
    };
    // On the old queue, after every write already queued there.
    auto moving = oldFolder->run(job);
    const Outcome outcome = co_await std::move(moving);
    if (!self) co_return;

    if (!outcome.moved) {
        taskStore_ = oldStore;
        folder_ = oldFolder;
        emit storesChanged();
        tessaline::ErrorReporter::shared().capture(Error(QStringLiteral("TaskStore"), 0, outcome.error),
                                                   QStringLiteral("tasks.move"));
        setLastError(outcome.error);
        co_return;
    }

    qCInfo(lcTasksLibrary, "moved %ld tasks to %s", long(outcome.moved->moved),
           qUtf8Printable(NotesLocations::rawValue(target)));
    const Profile profile = profile_;
    const QList<DailyFocus> days = days_;
    const ClientDirectory clients = clients_;
    location_ = target;
    emit locationChanged();
    rootStoresAt(NotesLocations::folder(target));
    // Any filled text is the user's own writing; a profile without "What you do" is still theirs.
    const bool profileFilled = std::ranges::any_of(
        std::initializer_list<const QString*>{&profile.whoYouAre, &profile.whatYouDo, &profile.shortTermGoals,
                                              &profile.longTermGoals, &profile.avoid},
        [](const QString* text) { return !text->trimmed().isEmpty(); });
    if (profileFilled) profileStore_.save(profile);
    QList<std::optional<QString>> kept;
    if (!clients.domains.isEmpty()) kept << clientStore_.save(clients);
    for (const DailyFocus& day : days)
        if (!focusStore_.readDay(day.day)) kept << focusStore_.write(day);
    setProfile(profileStore_.load());
    QList<DailyFocus> read = focusStore_.readDays();
    sortLatestDayFirst(read);
    setDays(read);
    setClients(clientStore_.load());
    setLastError(std::nullopt);
    for (const std::optional<QString>& notice : kept) tellKept(notice);
    if (outcome.moved->collided > 0) {
        // The target's copies win; say so rather than letting the old ones drop out of sight.
        qCWarning(lcTasksLibrary, "%d task files were already at %s and stay in the old folder",
                  outcome.moved->collided, qUtf8Printable(NotesLocations::rawValue(target)));
        setLastError(QCoreApplication::translate(
            "TasksLibrary",
            "%n task(s) already at the new place were kept as they are there; the old copies stay in "
            "the previous Tasks folder.",
            nullptr, outcome.moved->collided));
    }
    startWatching();
    auto merging = applyFolderChange(FolderChange::all());
    co_await std::move(merging);
}

}  // namespace corvella

#include "moc_TasksLibrary.cpp"
