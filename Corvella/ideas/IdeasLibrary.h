#pragma once

#include "Corvella/ideas/Idea.h"
#include "Corvella/ideas/IdeaProposal.h"
#include "Corvella/ideas/IdeaStore.h"
#include "Corvella/notes/Highlight.h"
#include "Corvella/notes/LibraryDirectoryWatcher.h"
#include "Corvella/notes/LibraryFolder.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/NotesLocation.h"
#include "TessalineUtils/Clock.h"

#include <QHash>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace tessaline {
class Preferences;
}

namespace corvella {

// What an ideas library is given besides its place.
struct IdeasEnvironment {
    tessaline::Clock* clock = nullptr;              // system clock when null
    tessaline::Preferences* preferences = nullptr;  // Preferences::standard() when null
};

// The application's ideas, read from and written to the library's "Ideas" folder. Lives on the main
// thread; files are written, deleted and re-read on the folder's serial queue. It watches the folder,
// so ideas written by another process (the gateway, the browser bridge) show without a reload.
class IdeasLibrary final : public QObject {
    Q_OBJECT

public:
    using Environment = IdeasEnvironment;
    // The notes the ideas are drawn from; ideas citing a note it no longer returns do not count it.
    using NotesSource = std::function<QList<Note>()>;

    // Loads synchronously. A given store is used as is; otherwise the location's "Ideas" folder.
    IdeasLibrary(NotesLocation location, std::optional<IdeaStore> store, NotesSource notes,
                 Environment environment = {}, QObject* parent = nullptr);
    ~IdeasLibrary() override;

    // Made on first use over the location in use and the notes library's notes; never released.
    static IdeasLibrary& shared();
    // The shared library when something has made it, else null.
    static IdeasLibrary* existing();

    const QList<Idea>& ideas() const { return ideas_; }
    std::optional<Idea> idea(const QUuid& id) const;
    QList<Note> notes() const { return notes_ ? notes_() : QList<Note>{}; }
    NotesLocation location() const { return location_; }
    const IdeaStore& store() const { return store_; }
    const std::optional<QString>& lastError() const { return lastError_; }
    const LibraryDirectoryWatcher* watcher() const { return watcher_.get(); }
    tessaline::Clock& clock() const { return *clock_; }

    // Memory only; an equal list is stored without notice.
    void setIdeas(const QList<Idea>& ideas);
    void setLastError(const std::optional<QString>& error);

    // Re-reads the folder of the location in use.
    void reload();
    // Re-reads what a change of the folder names, passing over the library's own writes.
    QCoro::Task<> applyFolderChange(FolderChange change);
    // Moves the "Ideas" folder, read marks included, to the root of `target`.
    QCoro::Task<> relocate(NotesLocation target);
    // Waits until the work queued so far on the current folder has run.
    QCoro::Task<> drain();

    void saveIdea(Idea idea, bool stamp);
    void deleteIdea(const QUuid& id);

    // Queries, in display order.
    QSet<QUuid> liveNoteIDs() const;
    QList<Idea> ideasCiting(const QUuid& noteID) const;
    QList<Note> notesSharingIdeas(const QUuid& noteID) const;
    QList<Idea> shownIdeas() const { return shownIdeas(ideas_, liveNoteIDs()); }
    // How many of the notes `idea` cites are among `live`.
    static qsizetype liveCount(const Idea& idea, const QSet<QUuid>& live);
    // The ideas drawn from at least two live notes.
    static QList<Idea> shownIdeas(const QList<Idea>& ideas, const QSet<QUuid>& live);
    // Most live notes first, then ideas nothing was written from yet, then the oldest change, then id.
    static bool ranksBefore(const Idea& a, const Idea& b, const QSet<QUuid>& live);

    // The idea already holding this passage of this note; else a new idea from the first usable sentence
    // of `text`, the highlight's comment and its quote; none when none is usable.
    std::optional<Idea> addIdeaFromPassage(const Highlight& highlight, const Note& note, const QString& text);
    // Files what a reading of `note` proposed: new passages join the idea named the same, or with the
    // same sentence; other proposals become new ideas. Answers the ideas that changed or were made.
    QList<Idea> fileProposals(const QList<IdeaProposal>& proposals, const Note& note);
    // Gives untitled ideas their titles; ideas titled meanwhile keep theirs.
    void applyTitles(const QHash<QUuid, QString>& titles);
    // Folds ideas that state the same claim into the oldest of them, every passage and piece kept, and
    // deletes the rest. Ids no longer held are passed over; answers the merged idea, none when fewer
    // than two of the ids are held.
    std::optional<Idea> mergeIdeas(const QList<QUuid>& ids);

signals:
    void ideasChanged();
    void locationChanged();
    void lastErrorChanged();

private:
    void startWatching();
    void writeIdea(const Idea& idea);

    tessaline::Clock* clock_;
    tessaline::Preferences* preferences_;
    NotesSource notes_;
    QList<Idea> ideas_;
    NotesLocation location_;
    IdeaStore store_;
    std::shared_ptr<LibraryFolder> folder_;
    SaveLog saves_;
    std::unique_ptr<LibraryDirectoryWatcher> watcher_;
    std::optional<QString> lastError_;
};

}  // namespace corvella
