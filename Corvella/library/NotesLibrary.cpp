#include "Corvella/library/NotesLibrary.h"
#include "Corvella/library/SharedLibraryServices.h"

#include "Corvella/library/NotesLibraryLog.h"
#include "TessalineUtils/LongJobs.h"
#include "TessalineUtils/Paths.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/TimerWaits.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QThreadPool>
#include <qcoro/qcorosignal.h>

CORVELLA_LOG(notesLibraryLog, "NotesLibrary");

namespace corvella {

namespace {

SpaceStore spaceStoreBeside(const NoteStore& store) {
    return SpaceStore{QFileInfo(QDir::cleanPath(store.directory)).absolutePath() + QStringLiteral("/spaces.json"),
                      store.resolvesConflicts};
}

NoteStore storeFor(NotesLocation location) {
    return NoteStore{NotesLocations::folder(location) + QStringLiteral("/Notes"), location == NotesLocation::iCloud};
}

QSet<QUuid> idsOf(const QList<Note>& a, const QList<Note>& b) {
    QSet<QUuid> ids;
    ids.reserve(a.size() + b.size());
    for (const Note& n : a) ids.insert(n.id);
    for (const Note& n : b) ids.insert(n.id);
    return ids;
}

}  // namespace

NotesLibrary::NotesLibrary(std::optional<NoteStore> store, NotesLocation location, Environment environment,
                           QObject* parent)
    : QObject(parent),
      clock_(environment.clock ? environment.clock : &tessaline::Clock::system()),
      preferences_(environment.preferences),
      services_(environment.services.withDefaults()),
      location_(location),
      store_(store ? *store : storeFor(location)),
      spaceStore_(spaceStoreBeside(store_)),
      folder_(std::make_shared<LibraryFolder>(store_.resolvesConflicts)) {
    migrateLegacyICloudFolder(store_, location);

    // Whatever is readable is shown. In the background the read starts from the event loop, once the launch
    // that made the library has run (its tray icon docks without the read's threads beside it); saves queued
    // before it are read back, and saves queued while it runs win over what it read.
    if (environment.loadsInBackground) {
        loading_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                auto loading = reread(FolderChange::all(), true);
                Q_UNUSED(loading);
            },
            Qt::QueuedConnection);
    } else {
        RecordChanges<Note> changes = RecordFiles::readChanges<Note>(store_, std::nullopt, {}, *folder_);
        const QList<KeptBeside> besides = keptBesideIn(changes, {});
        publishLoaded(splitLoaded(RecordFiles::applyChanges<Note>(std::move(changes), {}, {}), clock().now()));
        for (const KeptBeside& kept : besides) tellKeptBeside(kept.note, kept.beside);
    }

    // The Spaces, one small file, are read here either way: a Space saved while the notes load writes
    // the whole list, which must hold the file's Spaces by then.
    const RecordRead<QList<Space>> read = readSpacesFile(spaceStore_);
    if (read.kind == RecordRead<QList<Space>>::Kind::missing) {
        folder_->setHeld(spaceStore_.file, std::nullopt);
        applyLoadedSpaces(std::nullopt);
    } else if (read.kind == RecordRead<QList<Space>>::Kind::found) {
        QList<Space> spaces = *read.record;
        sortSpaces(spaces);
        folder_->rememberWrite(spaceStore_.file);
        applyLoadedSpaces(spaces);
    }
    if (!loading_) setHasLoaded(!notes_.isEmpty());
    startWatching();
    quitStep_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::settle, QStringLiteral("the notes' writes"),
                                             [this] { return settleBeforeQuit(); });
    // After the first read, which it would only hold up.
    afterLoading(this, [this] {
        folder_->enqueue([store = store_, spaces = spaceStore_] {
            RecordFiles::removeLeftoverWrites(store);
            tessaline::removeLeftoverWrites(QFileInfo(spaces.file).path(), QStringLiteral(".json"));
        });
    });
}

NotesLibrary::~NotesLibrary() {
    if (watcher_) watcher_->stop();
}

namespace {
LibraryServices& sharedServices() {
    static LibraryServices services;
    return services;
}
}  // namespace

void provideSharedLibraryServices(const LibraryServices& services) {
    sharedServices() = services;
}

namespace {
bool sharedLoadsInBackground = false;
}  // namespace

NotesLibrary& NotesLibrary::shared() {
    static NotesLibrary* instance = [] {
        return new NotesLibrary(std::nullopt, NotesLocations::inUse(tessaline::Preferences::standard()),
                                Environment{nullptr, nullptr, sharedServices(), sharedLoadsInBackground});
    }();
    return *instance;
}

void NotesLibrary::readSharedInBackground() {
    sharedLoadsInBackground = true;
}

void NotesLibrary::afterLoading(QObject* context, std::function<void()> action) {
    if (!loading_) {
        action();
        return;
    }
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = connect(this, &NotesLibrary::loadingChanged, context, [this, once, action = std::move(action)] {
        if (loading_) return;
        disconnect(*once);
        action();
    });
}

QCoro::Task<> NotesLibrary::untilLoaded() {
    QPointer<NotesLibrary> self(this);
    while (self && loading_) co_await qCoro(this, &NotesLibrary::loadingChanged);
}

tessaline::Preferences& NotesLibrary::preferences() const {
    return preferences_ ? *preferences_ : tessaline::Preferences::standard();
}

QUuid NotesLibrary::spacesSaveKey() {
    static const QUuid key = QUuid::createUuid();
    return key;
}

void NotesLibrary::setNotes(const QList<Note>& notes) {
    if (notes == notes_) return;
    notes_ = notes;
    announceNotes();
}

void NotesLibrary::setTrashed(const QList<Note>& trashed) {
    if (trashed == trashed_) return;
    trashed_ = trashed;
    announceTrashed();
}

void NotesLibrary::setSpaces(const QList<Space>& spaces) {
    if (spaces == spaces_) return;
    spaces_ = spaces;
    emit spacesChanged();
}

void NotesLibrary::setLastError(const std::optional<QString>& error) {
    if (error == lastError_) return;
    lastError_ = error;
    emit lastErrorChanged();
}

void NotesLibrary::setHasLoaded(bool value) {
    if (value == hasLoaded_) return;
    hasLoaded_ = value;
    emit hasLoadedChanged();
}

std::optional<Note> NotesLibrary::lookupNote(const QUuid& id) const {
    for (const Note& note : notes_)
        if (note.id == id) return note;
    return std::nullopt;
}

std::optional<Note> NotesLibrary::lookupNoteIncludingTrash(const QUuid& id) const {
    if (auto note = lookupNote(id)) return note;
    for (const Note& note : trashed_)
        if (note.id == id) return note;
    return std::nullopt;
}

NotesLibrary::LoadedLists NotesLibrary::splitLoaded(QList<Note> loaded, const QDateTime& now) {
    LoadedLists lists;
    lists.live.reserve(loaded.size());
    // Moved, not copied: over a whole library the copies held the interface thread.
    for (Note& note : loaded) {
        if (!note.deletedAt)
            lists.live.append(std::move(note));
        else if (note.deletedAt->secsTo(now) > trashRetentionSeconds)
            lists.expired.append(note.id);
        else
            lists.trash.append(std::move(note));
    }
    sortByTrashDate(lists.trash);
    return lists;
}

void NotesLibrary::publishLoaded(LoadedLists loaded) {
    for (const QUuid& id : std::as_const(loaded.expired)) deleteNoteFolder(id);
    setNotes(loaded.live);
    setTrashed(loaded.trash);
}

void NotesLibrary::applyLoadedSpaces(const std::optional<QList<Space>>& read) {
    QHash<QUuid, const Space*> held;
    for (const Space& space : spaces_) held.insert(space.id, &space);
    QList<Space> result;
    if (read) {
        result.reserve(read->size());
        for (const Space& space : *read) {
            const Space* mine = held.value(space.id);
            result.append(mine && mine->updatedAt > space.updatedAt ? *mine : space);
        }
    }
    setSpaces(result);
}

void NotesLibrary::startWatching() {
    if (watcher_) watcher_->stop();
    watcher_ = LibraryDirectoryWatcher::startOnMainThread(store_.directory, this,
                                                          [this](const FolderChange& change) { reload(change); });
    spacesWatcher_.reset();
    if (spaceStore_.resolvesConflicts) {
        // A report that names no note file reads only the Spaces (and folds their conflict copies).
        spacesWatcher_ = std::make_unique<QFileSystemWatcher>(QStringList{QFileInfo(spaceStore_.file).path()});
        connect(spacesWatcher_.get(), &QFileSystemWatcher::directoryChanged, this,
                [this] { reload(FolderChange::of({})); });
    }
    emit watcherChanged();
}

QCoro::Task<> NotesLibrary::reload(FolderChange change) {
    return reread(std::move(change), false);
}

QCoro::Task<> NotesLibrary::reread(FolderChange change, bool first) {
    QPointer<NotesLibrary> self(this);
    // A pass over every file asked for while the first read runs (the library window shown during the
    // launch, a watch that lost events) waits for it: nothing is held yet, so it would read every file a
    // second time, where after it only the files changed since are read.
    if (!first && change.everything && loading_) {
        auto loading = untilLoaded();
        co_await std::move(loading);
        if (!self) co_return;
    }
    QElapsedTimer since;
    since.start();
    const NoteStore store = store_;
    const SpaceStore spaceStore = spaceStore_;
    const std::shared_ptr<LibraryFolder> folder = folder_;
    LibraryFolder* worker = folder.get();
    const qint64 m0 = saves_.mark();

    const std::optional<QSet<QUuid>> changed = RecordFiles::changedRecords(store, change);
    const QSet<QUuid> known = idsOf(notes_, trashed_);
    // The lists as they are now (shared, not copied): the job merges what it reads into them, so the
    // interface thread has only to publish the result, unless they change meanwhile.
    const QList<Note> heldNotes = notes_;
    const QList<Note> heldTrash = trashed_;
    const quint64 heldVersion = listsVersion_;
    const QDateTime now = clock().now();
    // Notes whose own write is queued or failed, with what their files held: a change from elsewhere meets
    // the note's own against that version.
    const QHash<QUuid, std::optional<Note>> grewFrom = onDisk_;
    const QSet<QUuid> writing(onDisk_.keyBegin(), onDisk_.keyEnd());

    struct Outcome {
        RecordChanges<Note> notes;
        // What was read merged into `held`; none when nothing was read.
        std::optional<LoadedLists> merged;
        QList<RecordFiles::UnappliedVersion> unapplied;
        // Notes of their own holding what a note waiting to be written could not merge: written once in place.
        QList<std::pair<QUuid, Note>> besides;
        // none: nothing to apply; a list: found; an empty optional list inside: gone.
        std::optional<std::optional<QList<Space>>> spaces;
    };
    // The job and its task are named: temporaries inside a co_await expression are not safe here.
    auto job = [=]() {
        Outcome out;
        // A sync tool's conflict copy meets the file's version against the one this library holds.
        const auto held = [&heldNotes, &heldTrash](const QUuid& id) -> std::optional<Note> {
            for (const QList<Note>* list : {&heldNotes, &heldTrash})
                for (const Note& n : *list)
                    if (n.id == id) return n;
            return std::nullopt;
        };
        if (!changed || !changed->isEmpty())
            out.notes = RecordFiles::readChanges<Note>(store, changed, known, *worker, held);
        // Merged against a copy of the changes: they are merged again on the interface thread if the lists
        // changed meanwhile.
        if (!out.notes.isEmpty()) {
            QList<Note> held = heldNotes;
            held.append(heldTrash);
            out.merged = splitLoaded(RecordFiles::applyChanges<Note>(out.notes, held, {}, nullptr, &out.unapplied,
                                                                     &writing, &grewFrom, &out.besides),
                                     now);
        }
        if (!first && (!worker->isOwnWrite(spaceStore.file) ||
                       (spaceStore.resolvesConflicts && !RecordFiles::conflictCopies(spaceStore.file).isEmpty()))) {
            const RecordRead<QList<Space>> read = readSpacesFile(spaceStore);
            if (read.kind == RecordRead<QList<Space>>::Kind::missing) {
                worker->setHeld(spaceStore.file, std::nullopt);
                out.spaces.emplace(std::nullopt);
            } else if (read.kind == RecordRead<QList<Space>>::Kind::found) {
                QList<Space> spaces = *read.record;
                sortSpaces(spaces);
                worker->rememberWrite(spaceStore.file);
                out.spaces.emplace(spaces);
            }
        }
        return out;
    };
    auto reading = folder->run(job);
    Outcome outcome = co_await std::move(reading);
    if (!self) co_return;
    const auto loaded = [this, first, &reading = since] {
        if (!first || !loading_) return;
        loading_ = false;
        qCInfo(notesLibraryLog, "notes read: %lld, %lld in the Trash, in %lld ms", static_cast<long long>(notes_.size()),
               static_cast<long long>(trashed_.size()), static_cast<long long>(reading.elapsed()));
        // What waited for the read (captures sent meanwhile) resumes on the turns that follow, one queued
        // call each; their saves are told once, after the last: told one by one, each rebuilt every open
        // list, and a thousand held the main thread for seconds.
        auto held = std::make_shared<HeldChanges>(*this);
        emit loadingChanged();
        QMetaObject::invokeMethod(this, [held] {}, Qt::QueuedConnection);
    };
    if (folder_ != folder) {  // re-rooted meanwhile: the read belongs to the old root
        loaded();
        co_return;
    }

    // Notes saved since the read began (at the first read: everything saved while loading) keep their saves.
    const QSet<QUuid> skip = saves_.savedSince(m0);
    // Told once the notes are in place, for the views to find them.
    const QList<KeptBeside> besides = keptBesideIn(outcome.notes, known);
    if (!outcome.notes.isEmpty()) {
        // A note whose own write is queued or failed: its file now holds what was read.
        for (auto it = onDisk_.begin(); it != onDisk_.end(); ++it)
            if (const auto read = outcome.notes.constFind(it.key()); read != outcome.notes.cend()) *it = read->found;
        if (listsVersion_ == heldVersion && skip.isEmpty()) {
            for (const RecordFiles::UnappliedVersion& version : std::as_const(outcome.unapplied))
                folder->forgetHeld(version.path, version.stamp);
            publishLoaded(std::move(*outcome.merged));
            // Told once written, as a beside note a write made is.
            for (const auto& [note, beside] : std::as_const(outcome.besides)) {
                writeNote(beside, RecordFiles::Lineage<Note>{});
                afterNoteWrite(beside.id, [self, note, id = beside.id] {
                    if (self) self->tellKeptBeside(note, id);
                });
            }
            // What was read, now merged, goes on the pool: a whole library's worth held this thread.
            tessaline::backgroundJobs().start([read = std::move(outcome.notes)]() mutable {
                tessaline::asLongJob();
                read = {};
            });
        } else {
            QList<Note> current = notes_;
            current.append(trashed_);
            const QSet<QUuid> writingNow(onDisk_.keyBegin(), onDisk_.keyEnd());
            publishLoaded(splitLoaded(RecordFiles::applyChanges<Note>(std::move(outcome.notes), current, skip,
                                                                      folder.get(), nullptr, &writingNow),
                                      clock().now()));
        }
        // After the first read, the launch enriches links once the library is in place.
        if (!first)
            QMetaObject::invokeMethod(
                this, [this] { services_.linkEnrichment->enrichPending(*this); }, Qt::QueuedConnection);
    }
    for (const KeptBeside& kept : besides) tellKeptBeside(kept.note, kept.beside);
    // Said once the lists are in place and before `hasLoaded`: the launch's clean-ups, which wait for the
    // first read, run before the work that waits for a loaded library.
    loaded();
    if (outcome.spaces && !switchingLocation_ && !skip.contains(spacesSaveKey())) applyLoadedSpaces(*outcome.spaces);
    // The first read counts an empty library as not yet loaded, as a synchronous one does.
    setHasLoaded(!first || !notes_.isEmpty());
}

QCoro::Task<> NotesLibrary::drain() {
    std::shared_ptr<LibraryFolder> folder = folder_;
    auto barrier = [] { return true; };
    auto waiting = folder->run(barrier);
    co_await std::move(waiting);
}

QCoro::Task<> NotesLibrary::settleBeforeQuit() {
    retryFailedWrites();
    auto draining = drain();
    co_await std::move(draining);
    // The calls the writes queued for this thread run now, not after the loop has ended.
    auto turn = tessaline::sleepFor(std::chrono::milliseconds(0));
    co_await std::move(turn);
}

QString NotesLibrary::noteFolder(const QUuid& id) const {
    return store_.noteFolder(id);
}

QString NotesLibrary::rootFolder(NotesLocation location) {
    return NotesLocations::folder(location);
}

}  // namespace corvella

#include "moc_NotesLibrary.cpp"
