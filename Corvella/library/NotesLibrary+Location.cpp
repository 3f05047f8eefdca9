#include "Corvella/library/NotesLibrary.h"

#include "Corvella/library/NotesLibraryLog.h"
#include "TessalineErrors/ErrorReporter.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

#include <QCoreApplication>
#include <QDir>
#include <QScopeGuard>
#include <QSemaphore>

namespace corvella {

namespace {

QString unavailableMessage() {
    return QCoreApplication::translate("NotesLibrary",
                                       "No synced folder is set up, so there is nowhere to put your notes.");
}

}  // namespace

void NotesLibrary::rootAt(NotesLocation location) {
    const QString root = NotesLocations::folder(location);
    store_ = NoteStore{root + QStringLiteral("/Notes"), location == NotesLocation::iCloud};
    emit storeChanged();
    spaceStore_ = SpaceStore{root + QStringLiteral("/spaces.json"), store_.resolvesConflicts};
    emit spaceStoreChanged();
    folder_ = std::make_shared<LibraryFolder>(store_.resolvesConflicts);
}

void NotesLibrary::followChosenLocation() {
    NotesLocation target = NotesLocations::chosen(preferences());
    if (!NotesLocations::isAvailable(target)) target = NotesLocation::local;
    setHasLoaded(false);
    if (target != location_) {
        location_ = target;
        emit locationChanged();
        rootAt(target);
        startWatching();
    }
    QPointer<NotesLibrary> self(this);
    QMetaObject::invokeMethod(
        this, [self] { self->reload(FolderChange::all()); }, Qt::QueuedConnection);
}

QCoro::Task<> NotesLibrary::switchLocation(NotesLocation target) {
    if (target == location_) co_return;
    if (!NotesLocations::isAvailable(target)) {
        setLastError(unavailableMessage());
        co_return;
    }
    QPointer<NotesLibrary> self(this);
    const NoteStore oldStore = store_;
    const SpaceStore oldSpaceStore = spaceStore_;
    const std::shared_ptr<LibraryFolder> oldFolder = folder_;
    const qint64 markAtSwitch = saves_.mark();
    rootAt(target);
    switchingLocation_ = true;
    const auto switched = qScopeGuard([self] {
        if (self) self->switchingLocation_ = false;
    });
    const NoteStore newStore = store_;
    const SpaceStore newSpaceStore = spaceStore_;
    // Writes made during the move wait for it: a note saved meanwhile must not land at the target ahead
    // of its own folder, which the move would then skip, stranding the note's audio and attachments.
    auto moveDone = std::make_shared<QSemaphore>();
    folder_->enqueue([moveDone] { moveDone->acquire(); });

    struct Outcome {
        std::optional<int> moved;
        QString error;
        QList<Space> targetSpaces;
        bool targetSpacesReadable = true;
    };
    auto job = [=]() {
        Outcome out;
        const auto release = qScopeGuard([&] { moveDone->release(); });
        try {
            out.moved = NoteStore::moveNotes(oldStore.directory, newStore.directory);
        } catch (const Error& error) {
            out.error = error.message();
            return out;
        }
        const RecordRead<QList<Space>> read = readSpacesFile(newSpaceStore);
        if (read.kind == RecordRead<QList<Space>>::Kind::found) {
            out.targetSpaces = *read.record;
            sortSpaces(out.targetSpaces);
        } else if (read.kind == RecordRead<QList<Space>>::Kind::unavailable) {
            out.targetSpacesReadable = false;
        }
        return out;
    };
    auto moving = oldFolder->run(job);
    Outcome outcome = co_await std::move(moving);
    if (!self) co_return;

    switchingLocation_ = false;
    if (!outcome.moved) {
        store_ = oldStore;
        emit storeChanged();
        spaceStore_ = oldSpaceStore;
        emit spaceStoreChanged();
        folder_ = oldFolder;
        // What was saved or deleted while the move ran went to the target; do it again where the library
        // stays.
        for (const QUuid& id : saves_.savedSince(markAtSwitch)) {
            if (id == spacesSaveKey())
                saveSpaces();
            else if (auto note = lookupNoteIncludingTrash(id))
                writeNote(*note);
            else
                deleteNoteFolder(id);
        }
        tessaline::ErrorReporter::shared().capture(Error(QStringLiteral("NoteStore.MoveError"), 0, outcome.error),
                                                   QStringLiteral("library.move"));
        setLastError(outcome.error);
        co_return;
    }

    qCInfo(notesLibraryLog, "moved %d notes to %s", *outcome.moved, qUtf8Printable(NotesLocations::rawValue(target)));
    preferences().setValue(tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation),
                           NotesLocations::rawValue(target));
    location_ = target;
    emit locationChanged();
    setLastError(std::nullopt);

    if (outcome.targetSpacesReadable) {
        setSpaces(mergedSpaces(spaces_, outcome.targetSpaces));
        // The old file goes only once the merged list is safely written at the target.
        const QString oldFile = oldSpaceStore.file;
        const bool removeOld = QDir::cleanPath(oldFile) != QDir::cleanPath(newSpaceStore.file);
        saveSpaces([oldFile, removeOld] {
            if (removeOld) QFile::moveToTrash(oldFile);
        });
    } else {
        // An unreadable "spaces.json" at the target is kept as it is; the next reload takes it up
        // once it reads, and the old file stays where it was.
        qCWarning(notesLibraryLog, "spaces file at the new location is unreadable; kept as it is");
    }

    startWatching();
    auto reloading = reload(FolderChange::all());
    co_await std::move(reloading);
}

void NotesLibrary::migrateLegacyICloudFolder(const NoteStore& store, NotesLocation location) {
    if (location != NotesLocation::iCloud) return;
    const QString legacy = NotesLocations::legacyCloudDocsFolder();
    if (legacy.isEmpty()) return;
    const QString source = legacy + QStringLiteral("/Notes");
    if (!QFileInfo::exists(source)) return;
    int moved = 0;
    try {
        moved = NoteStore::moveNotes(source, store.directory);
    } catch (const Error& error) {
        qCCritical(notesLibraryLog, "could not move the old library: %s", qUtf8Printable(error.message()));
        return;
    }
    if (moved > 0) qCInfo(notesLibraryLog, "Moved %d note(s) into the shared library folder", moved);
    // Only a truly empty folder goes: hidden entries may be notes the sync client has not fetched yet.
    QDir dir(source);
    if (dir.exists() && dir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System))
        dir.rmdir(source);
}

}  // namespace corvella
