#include "Corvella/ideas/IdeasLibrary.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordFiles.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"

#include <QCoreApplication>
#include <QPointer>

CORVELLA_LOG(lcIdeasLibrary, "IdeasLibrary")

namespace corvella {

namespace {

IdeasLibrary* sharedIdeas = nullptr;

IdeaStore ideaStoreFor(NotesLocation location) {
    return IdeaStore::at(NotesLocations::folder(location), location == NotesLocation::iCloud);
}

}  // namespace

IdeasLibrary::IdeasLibrary(NotesLocation location, std::optional<IdeaStore> store, NotesSource notes,
                           Environment environment, QObject* parent)
    : QObject(parent),
      clock_(environment.clock ? environment.clock : &tessaline::Clock::system()),
      preferences_(environment.preferences ? environment.preferences : &tessaline::Preferences::standard()),
      notes_(std::move(notes)),
      location_(location),
      store_(store ? *store : ideaStoreFor(location)),
      folder_(std::make_shared<LibraryFolder>(store_.resolvesConflicts)) {
    // The first read runs on this thread: views open on a loaded list.
    const RecordChanges<Idea> changes = RecordFiles::readChanges<Idea>(store_, std::nullopt, {}, *folder_);
    ideas_ = RecordFiles::applyChanges<Idea>(changes, {}, {});
    folder_->enqueue([store = store_] { RecordFiles::removeLeftoverWrites(store); });
    startWatching();
}

IdeasLibrary::~IdeasLibrary() {
    if (sharedIdeas == this) sharedIdeas = nullptr;
}

IdeasLibrary& IdeasLibrary::shared() {
    if (!sharedIdeas)
        sharedIdeas = new IdeasLibrary(NotesLocations::inUse(tessaline::Preferences::standard()), std::nullopt,
                                       [] { return NotesLibrary::shared().notes(); });
    return *sharedIdeas;
}

IdeasLibrary* IdeasLibrary::existing() {
    return sharedIdeas;
}

std::optional<Idea> IdeasLibrary::idea(const QUuid& id) const {
    for (const Idea& i : ideas_)
        if (i.id == id) return i;
    return std::nullopt;
}

void IdeasLibrary::setIdeas(const QList<Idea>& ideas) {
    if (ideas == ideas_) return;
    ideas_ = ideas;
    emit ideasChanged();
}

void IdeasLibrary::setLastError(const std::optional<QString>& error) {
    if (error == lastError_) return;
    lastError_ = error;
    emit lastErrorChanged();
}

void IdeasLibrary::reload() {
    const NotesLocation effective = NotesLocations::inUse(*preferences_);
    if (effective != location_) {
        location_ = effective;
        store_ = ideaStoreFor(effective);
        folder_ = std::make_shared<LibraryFolder>(store_.resolvesConflicts);
        startWatching();
        emit locationChanged();
    }
    applyFolderChange(FolderChange::all());
}

void IdeasLibrary::startWatching() {
    if (watcher_) watcher_->stop();
    watcher_ = LibraryDirectoryWatcher::startOnMainThread(
        store_.directory, this, [this](const FolderChange& change) { applyFolderChange(change); });
}

QCoro::Task<> IdeasLibrary::applyFolderChange(FolderChange change) {
    QPointer<IdeasLibrary> self(this);
    const IdeaStore store = store_;
    const std::shared_ptr<LibraryFolder> folder = folder_;
    const qint64 startMark = saves_.mark();
    const std::optional<QSet<QUuid>> changed = RecordFiles::changedRecords(store, change);
    if (changed && changed->isEmpty()) co_return;
    QSet<QUuid> known;
    for (const Idea& i : ideas_) known.insert(i.id);
    LibraryFolder* worker = folder.get();
    auto job = [store, changed, known, worker] {
        return RecordFiles::readChanges<Idea>(store, changed, known, *worker);
    };
    auto reading = folder->run(job);
    const RecordChanges<Idea> found = co_await std::move(reading);
    // Re-rooted meanwhile: the read belongs to the old folder.
    if (!self || self->folder_ != folder || found.isEmpty()) co_return;
    setIdeas(RecordFiles::applyChanges<Idea>(found, ideas_, saves_.savedSince(startMark), folder.get()));
}

QCoro::Task<> IdeasLibrary::drain() {
    std::shared_ptr<LibraryFolder> folder = folder_;
    auto barrier = [] { return true; };
    auto waiting = folder->run(barrier);
    co_await std::move(waiting);
}

QCoro::Task<> IdeasLibrary::relocate(NotesLocation target) {
    if (target == location_) co_return;
    if (!NotesLocations::isAvailable(target)) {
        setLastError(QCoreApplication::translate("IdeasLibrary",
                                                 "No synced folder is set up, so there is nowhere to put your notes."));
        co_return;
    }
    QPointer<IdeasLibrary> self(this);
    const IdeaStore oldStore = store_;
    const std::shared_ptr<LibraryFolder> oldFolder = folder_;
    const IdeaStore newStore = ideaStoreFor(target);

    struct Outcome {
        std::optional<IdeaStore::MoveOutcome> moved;
        QString error;
    };
    auto job = [oldStore, destination = newStore.directory] {
        Outcome out;
        try {
            out.moved = oldStore.moveFolder(destination);
        } catch (const Error& e) {
            out.error = e.message();
        }
        return out;
    };
    // The files leaving are not ideas going away: the old folder is no longer watched.
    if (watcher_) watcher_->stop();
    // On the old queue, after every write already queued there.
    auto moving = oldFolder->run(job);
    const Outcome outcome = co_await std::move(moving);
    if (!self) co_return;
    if (!outcome.moved) {
        startWatching();
        tessaline::ErrorReporter::shared().capture(Error(QStringLiteral("IdeaStore"), 0, outcome.error),
                                                   QStringLiteral("ideas.move"));
        setLastError(outcome.error);
        co_return;
    }
    qCInfo(lcIdeasLibrary, "moved %ld ideas to %s", long(outcome.moved->moved),
           qUtf8Printable(NotesLocations::rawValue(target)));
    location_ = target;
    store_ = newStore;
    folder_ = std::make_shared<LibraryFolder>(store_.resolvesConflicts);
    startWatching();
    emit locationChanged();
    setLastError(std::nullopt);
    if (outcome.moved->collided > 0)
        qCWarning(lcIdeasLibrary, "%d idea files were already at %s and stay in the old folder",
                  outcome.moved->collided, qUtf8Printable(NotesLocations::rawValue(target)));
    // The list is now what the target folder holds; on a clash its copy is the one kept.
    auto reading = applyFolderChange(FolderChange::all());
    co_await std::move(reading);
}

void IdeasLibrary::writeIdea(const Idea& idea) {
    saves_.recordSave(idea.id);
    // Jobs hold the folder by plain pointer: a folder waits for its queued jobs before it goes away.
    folder_->enqueue([store = store_, idea, folder = folder_.get()] { RecordFiles::write(idea, store, *folder); });
}

void IdeasLibrary::saveIdea(Idea idea, bool stamp) {
    if (stamp) idea.updatedAt = clock_->now();
    auto existing = std::find_if(ideas_.begin(), ideas_.end(), [&](const Idea& i) { return i.id == idea.id; });
    if (existing != ideas_.end())
        *existing = idea;
    else
        ideas_.prepend(idea);
    emit ideasChanged();
    writeIdea(idea);
}

void IdeasLibrary::deleteIdea(const QUuid& id) {
    if (ideas_.removeIf([&](const Idea& i) { return i.id == id; }) > 0) emit ideasChanged();
    saves_.recordSave(id);
    folder_->enqueue([store = store_, id] { store.deleteRecord(id); });
}

}  // namespace corvella

#include "moc_IdeasLibrary.cpp"
