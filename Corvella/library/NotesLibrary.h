#pragma once

#include "Corvella/library/LibraryServices.h"
#include "Corvella/notes/LibraryDirectoryWatcher.h"
#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteStore.h"
#include "Corvella/notes/NotesLocation.h"
#include "Corvella/notes/RecordFiles.h"
#include "Corvella/spaces/SpaceStore.h"
#include "TessalineUtils/Clock.h"
#include "TessalineUtils/QuitSequence.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QThreadPool>
#include <memory>
#include <mutex>
#include <optional>

class QFileSystemWatcher;

namespace tessaline {
class Preferences;
}

namespace corvella {

// What a library is given besides its place: time, the settings store and its neighbours.
struct LibraryEnvironment {
    tessaline::Clock* clock = nullptr;              // system clock when null
    tessaline::Preferences* preferences = nullptr;  // Preferences::standard() when null
    LibraryServices services;
    // The notes are read on the folder's worker and put in place when read (the application's launch);
    // otherwise the library reads them before its constructor returns.
    bool loadsInBackground = false;
};

// The application's one picture of the notes library: live notes, the Trash and the Spaces. Lives on the
// main thread; reads the folder when made, re-reads what other processes change, and queues every write
// on its library folder's serial queue.
class NotesLibrary final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY hasLoadedChanged)
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(QString lastError READ lastErrorText NOTIFY lastErrorChanged)

public:
    // The time a trashed note is kept: 30 days.
    static constexpr qint64 trashRetentionSeconds = 2'592'000;

    using Environment = LibraryEnvironment;

    // Loads synchronously unless the environment asks for the background. A given store is taken as is;
    // otherwise the location's "Notes" folder.
    NotesLibrary(std::optional<NoteStore> store, NotesLocation location, Environment environment = {},
                 QObject* parent = nullptr);
    ~NotesLibrary() override;

    // Made on first use with the chosen location (local when that cannot be used); never released.
    static NotesLibrary& shared();
    // The shared library, made after this, reads its notes in the background (the application, whose
    // launch waits for none of them); otherwise it reads them before it is handed out.
    static void readSharedInBackground();

    // State.
    const QList<Note>& notes() const { return notes_; }
    // While held, changes to the notes are told once, when the last hold ends, not once per note: each
    // telling rebuilds every list on show, which a flood of captures filed one by one kept doing.
    class HeldChanges {
    public:
        explicit HeldChanges(NotesLibrary& library);
        ~HeldChanges();
        HeldChanges(const HeldChanges&) = delete;
        HeldChanges& operator=(const HeldChanges&) = delete;

    private:
        QPointer<NotesLibrary> library_;
    };
    [[nodiscard]] HeldChanges holdChanges() { return HeldChanges(*this); }
    const QList<Note>& trashed() const { return trashed_; }
    const QList<Space>& spaces() const { return spaces_; }
    bool hasLoaded() const { return hasLoaded_; }
    // Until the first read of the notes is in place; `notes()` meanwhile holds only what was saved since.
    bool isLoading() const { return loading_; }
    // Runs `action` once the first read is in place: at once when it is, else when it lands (not at all
    // once `context` is gone).
    void afterLoading(QObject* context, std::function<void()> action);
    // Completes once the first read is in place: callers that look notes up (a link already kept, a
    // note named by a caller) must not find nothing only because the read is still running.
    QCoro::Task<> untilLoaded();
    // Blocks until the attachment descriptions running now are done (their results still arrive through
    // the event loop).
    void waitForDescriptions() {
        if (describing_) describing_->waitForDone();
    }
    NotesLocation location() const { return location_; }
    const NoteStore& store() const { return store_; }
    const SpaceStore& spaceStore() const { return spaceStore_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    QString lastErrorText() const { return lastError_.value_or(QString()); }
    const LibraryDirectoryWatcher* watcher() const { return watcher_.get(); }
    // Views bind to the lists; an equal list is not announced.
    void setNotes(const QList<Note>& notes);
    void setTrashed(const QList<Note>& trashed);
    void setSpaces(const QList<Space>& spaces);
    void setLastError(const std::optional<QString>& error);

    // The id under which saves of "spaces.json" are logged beside note ids; one per process.
    static QUuid spacesSaveKey();
    // The library root of a location ("Notes" and "spaces.json" live in it).
    static QString rootFolder(NotesLocation location);

    std::optional<Note> lookupNote(const QUuid& id) const;
    std::optional<Note> lookupNoteIncludingTrash(const QUuid& id) const;

    // Loading and watching.
    QCoro::Task<> reload(FolderChange change);
    void startWatching();

    // Saving, trashing and deleting.
    void saveNote(Note note, bool touch);
    void moveToTrash(const QUuid& id, const QDateTime& date);
    void restore(const QUuid& id);
    void deletePermanently(const QUuid& id);
    void emptyTrash();

    // An organising action and its undo: the note before and after.
    struct OrganizationChange {
        Note before;
        Note after;
    };
    void undo(const OrganizationChange& change);

    // Spaces.
    std::optional<Space> createSpace(const QString& name, const std::optional<QString>& description,
                                     const std::optional<QString>& color);
    void updateSpace(Space space);
    void deleteSpace(const QUuid& id);
    void moveSpace(const QUuid& id, qsizetype targetIndex);
    // `afterWrite` runs on the writing queue once the file is written.
    void saveSpaces(std::function<void()> afterWrite = {});

    // Location.
    void followChosenLocation();
    QCoro::Task<> switchLocation(NotesLocation target);

    // Ordering.
    static void sortByCreation(QList<Note>& notes);
    // Adds a note where sorting after prepending it would put it, without sorting the rest again.
    static void insertByCreation(QList<Note>& notes, const Note& note);
    static void sortByTrashDate(QList<Note>& notes);
    static QList<Space> mergedSpaces(const QList<Space>& current, const QList<Space>& incoming);
    static int daysLeftInTrash(const Note& note, const QDateTime& now);

    // Captures.
    Note createCaptureNote(const QString& title, const QString& body, NoteSource source,
                           const std::optional<QUuid>& spaceID, const QStringList& files);
    Note appendCapture(const QStringList& files, const Note& note);
    // What the capture panel's draft hands over: its note text, its link and its files.
    struct DraftContent {
        QString bodyText;
        std::optional<QString> linkURL;
        QStringList files;
        QStringList screenRecordings;
    };
    Note appendDraft(const DraftContent& draft, const Note& note);
    Note setSourceURL(const std::optional<QString>& url, Note note);
    Note removeAttachment(const QString& name, const Note& note);

    // Recordings.
    Note createRecordingNote(NoteKind kind, const QString& title, const QString& body);
    struct FiledRecording {
        Note note;
        std::optional<QString> replacedFileName;
    };
    QCoro::Task<FiledRecording> fileRecording(Note note, QList<NoteSegment> transcript,
                                              std::optional<QString> audioFile, std::optional<double> duration);
    std::optional<QString> keepRecording(const QString& audioFile, const QUuid& noteID);
    struct JoinedRecording {
        QString fileName;
        QList<double> offsets;
        double length = 0;
    };
    QCoro::Task<std::optional<JoinedRecording>> joinRecordings(QStringList inputs, QUuid noteID);
    void removeReplacedRecording(const QString& fileName, const QUuid& noteID, tessaline::Duration delay);
    struct LeftoverRecording {
        Note note;
        QString workingFile;
    };
    QList<LeftoverRecording> leftoverRecordings();
    Note recreateMissingRecordingNote(const QUuid& id, const QString& workingFile);

    // Reading.
    QList<Note> unarchivedNotes() const;
    std::optional<Space> spaceOfNote(const Note& note) const;
    qsizetype countNotesInSpace(const std::optional<QUuid>& spaceID) const;
    std::optional<QString> recordingURL(const Note& note) const;
    std::optional<QString> previewFileURL(const Note& note) const;
    std::optional<NoteStore::AttachmentMetadata> firstAttachmentMetadata(const Note& note) const;
    qint64 folderSizes() const;
    // In the file manager; `answered` is told whether anything could show them, unless `context` went first.
    void revealNoteFolder(const QUuid& id, QObject* context, std::function<void(bool shown)> answered) const;
    // These files selected.
    void revealItems(const QStringList& paths, QObject* context, std::function<void(bool shown)> answered) const;
    void revealNotesFolder(QObject* context, std::function<void(bool shown)> answered) const;
    std::optional<QUuid> existingSpaceID(const QUuid& id) const;

    // Roles and suggestions.
    void setRole(NoteRole role, const QUuid& id);
    void setArchived(bool archived, const QUuid& id);
    void applyVerdict(const NoteVerdict& verdict, const QUuid& id, const QDateTime& date);
    std::optional<Space> suggestedSpace(const Note& note) const;
    void settleSpaceSuggestion(const QUuid& id, bool accepted);

    // Waits until every job queued so far on the current folder has run (tests, and before exit).
    QCoro::Task<> drain();
    // The current folder, whose queue runs the library's writes in order.
    LibraryFolder& folder() const { return *folder_; }
    // Whether the latest write of the note that has run failed. Right after drain() it covers every
    // write queued before it, which the queued noteWriteFailed signal may not yet have told.
    bool lastWriteFailed(const QUuid& id) const;
    // Runs `onMain` on the main thread once the note's writes queued so far have run, when the latest of
    // them reached the disk; never when it failed.
    void afterNoteWrite(const QUuid& id, std::function<void()> onMain);
    // The note as its file holds it, as far as this library knows: while a write of it is queued or has
    // failed, the version last written or read, none when there is no file; else the note as held.
    std::optional<Note> noteOnDisk(const QUuid& id) const;
    // How long a failed note write waits before it is tried again (and again at quit).
    static constexpr int writeRetryMs = 10000;
    // Writes again, as they now are, the notes whose last write failed.
    void retryFailedWrites();
    // At quit, with the event loop still running: failed writes are tried once more, and every write
    // queued so far runs, with what it queued for the main thread (a draft's removal).
    QCoro::Task<> settleBeforeQuit();

    // A version of a note that could not be merged with its file and stands beside it as a note of its own
    // (a sync tool's conflict version, a write that met a change made elsewhere), until the user has seen it.
    struct KeptBeside {
        QUuid note;
        QUuid beside;
        bool operator==(const KeptBeside&) const = default;
    };
    // Oldest first.
    const QList<KeptBeside>& keptBeside() const { return keptBeside_; }
    // Says that `beside` holds a version of `note` its file could not take; once per beside note. Main thread.
    void tellKeptBeside(const QUuid& note, const QUuid& beside);
    // The user has seen it (opened it, or put its notice away).
    void forgetKeptBeside(const QUuid& beside);

signals:
    void notesChanged();
    void trashedChanged();
    void spacesChanged();
    void hasLoadedChanged();
    void loadingChanged();
    void locationChanged();
    void storeChanged();
    void spaceStoreChanged();
    void watcherChanged();
    void lastErrorChanged();
    // A note write that failed on the folder queue (the text is also put in lastError).
    void noteWriteFailed(const QUuid& id);
    // A note whose write had failed is on disk after all.
    void noteWriteRecovered(const QUuid& id);
    // A write of the note reached the disk (its file now holds `noteOnDisk`).
    void noteWritten(const QUuid& id);
    // The note was deleted for good here (from the Trash, emptied with it, or kept there past its time).
    void noteDeletedForGood(const QUuid& id);
    // `keptBeside` changed.
    void keptBesideChanged();

private:
    tessaline::Clock& clock() const { return *clock_; }
    // What a read found, split into the library's lists: built off the interface thread where it can.
    struct LoadedLists {
        QList<Note> live;
        QList<Note> trash;
        // In the Trash for longer than it keeps notes: deleted as they are published.
        QList<QUuid> expired;
    };
    static LoadedLists splitLoaded(QList<Note> loaded, const QDateTime& now);
    void publishLoaded(LoadedLists loaded);
    void applyLoadedSpaces(const std::optional<QList<Space>>& read);
    void setHasLoaded(bool value);
    // A reload, or the first read of the notes (which leaves the Spaces, read at creation, alone).
    QCoro::Task<> reread(FolderChange change, bool first);
    // Queued on the folder, meeting the file against where the note grew from (not given: what the folder
    // last wrote or read of it).
    void writeNote(const Note& note, std::optional<RecordFiles::Lineage<Note>> from = std::nullopt);
    void saveNoteFrom(Note note, bool touch, std::optional<Note> before);
    // A version of the note its file holds now, in place of the one held (in the list it belongs in).
    void takeIn(const Note& note);
    // The notes a read kept beside others, new to this library (not among `known`).
    static QList<KeptBeside> keptBesideIn(const RecordChanges<Note>& read, const QSet<QUuid>& known);
    // Tells of a change to the notes, now or when the holds end.
    void announceNotes();
    void announceTrashed();
    void noteWriteFinished(const Note& meant, const RecordFiles::WriteOutcome<Note>& outcome);
    // Before the note changes in memory: what its file holds is remembered until its writes have run.
    void keepDiskVersion(const QUuid& id);
    void deleteNoteFolder(const QUuid& id);
    void recordSave(const QUuid& id) { saves_.recordSave(id); }
    void rootAt(NotesLocation location);
    void migrateLegacyICloudFolder(const NoteStore& store, NotesLocation location);
    void describeAttachments(const Note& note);
    QCoro::Task<> describeInBackground(QStringList files, QUuid id, quint64 generation);
    std::optional<LeftoverRecording> leftoverRecording(const QUuid& id);
    std::optional<Note> noteForLink(const QString& url) const;
    Note recaptureLink(Note existing, const QString& body, const QString& url, const QStringList& files);
    QString noteFolder(const QUuid& id) const;

    tessaline::Clock* clock_;
    // Looked up at each use when none was given, so the shared library follows the standard store.
    tessaline::Preferences& preferences() const;
    tessaline::Preferences* preferences_;
    LibraryServices services_;

    QList<Note> notes_;
    int changeHolds_ = 0;
    // Counts every change to `notes_` and `trashed_`: a read merged against a copy of them lands as
    // merged only if it is unchanged.
    quint64 listsVersion_ = 0;
    bool notesChangeHeld_ = false;
    bool hasLoaded_ = false;
    bool loading_ = false;
    // While a location switch moves the files, a reload may read the target before its "spaces.json"
    // exists; the switch itself merges the Spaces, so reloads leave them alone until then.
    bool switchingLocation_ = false;
    QList<Note> trashed_;
    NotesLocation location_;
    NoteStore store_;
    SpaceStore spaceStore_;
    QList<Space> spaces_;
    std::shared_ptr<LibraryFolder> folder_;
    SaveLog saves_;
    std::unique_ptr<LibraryDirectoryWatcher> watcher_;
    // The folder holding "spaces.json", in a synced folder: where a sync tool drops the list's conflict copies.
    std::unique_ptr<QFileSystemWatcher> spacesWatcher_;
    std::optional<QString> lastError_;
    // Notes whose latest write failed, kept by the folder's thread; shared with the queued writes.
    struct FailedWrites {
        mutable std::mutex lock;
        QSet<QUuid> ids;
    };
    std::shared_ptr<FailedWrites> failedWrites_ = std::make_shared<FailedWrites>();
    // The same, as the main thread has been told, and whether a retry is due.
    QSet<QUuid> unsaved_;
    std::optional<QString> unsavedError_;
    bool retryDue_ = false;
    // Notes with writes queued or failed: what their files hold (none: no file), and the writes queued.
    QHash<QUuid, std::optional<Note>> onDisk_;
    QHash<QUuid, int> queuedWrites_;
    QList<KeptBeside> keptBeside_;
    // Per note, the generation of its attachment list: a description started before a later change is stale.
    QHash<QUuid, quint64> attachmentGeneration_;
    // Descriptions run here: the pool's destructor waits for them, so none outlives the library and the
    // attachment reader it borrows. Last member, so it is destroyed (and waited for) first.
    std::unique_ptr<QThreadPool> describing_;
    tessaline::QuitSequence::Registration quitStep_;
};

}  // namespace corvella
