#pragma once

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notelist/NoteCardContents.h"
#include "Corvella/notelist/RouteNotes.h"
#include "Corvella/notes/NoteMatchFolder.h"
#include "Corvella/window/LibraryState.h"

#include "TessalineUI/KeyedRows.h"

#include <QDate>
#include <QPointer>
#include <QUrl>

#include <QtQml/qqmlregistration.h>

namespace corvella {

class LibraryRecorder;
class NoteWordCounts;

// The notes page of the library window: the route's notes as rows or cards, in day sections, with
// the page's actions. Recomputed on every change of the route, the search text, the layout or the
// library; card contents are worked out only for the rows a view asks for. Rows are kept by note:
// notes that leave or come are told a run at a time, so that the list can animate them, while a
// new order or a change scattered over many runs (a keystroke) resets the list.
class LibraryNotesPage final : public tessaline::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library window")
    Q_PROPERTY(QVariantList sections READ sections NOTIFY rebuilt)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY rebuilt)
    Q_PROPERTY(bool isGrid READ isGrid NOTIFY rebuilt)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY rebuilt)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY rebuilt)
    Q_PROPERTY(QString emptySymbol READ emptySymbol NOTIFY rebuilt)
    Q_PROPERTY(bool libraryIsEmpty READ libraryIsEmpty NOTIFY rebuilt)
    // The library is still reading its notes: no page is empty yet.
    Q_PROPERTY(bool loading READ isLoading NOTIFY rebuilt)
    Q_PROPERTY(bool hasUndo READ hasUndo NOTIFY undoChanged)
    Q_PROPERTY(QVariantList spaces READ spaceList NOTIFY spacesChanged)
    // Counts up whenever the cards are read again without the list changing (the times moved on).
    Q_PROPERTY(int cardsRevision READ cardsRevision NOTIFY cardsChanged)

public:
    enum Role {
        NoteIdRole = Qt::UserRole + 1,
        SectionRole,
        CardRole,
        TitleRole,
    };

    LibraryNotesPage(NotesLibrary& library, LibraryState& state, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList sections() const { return sectionList_; }
    bool hasMore() const { return sections_.hasMore; }
    bool isGrid() const { return layout_ == LibraryLayout::grid; }
    QString emptyTitle() const;
    QString emptyMessage() const;
    QString emptySymbol() const;
    bool libraryIsEmpty() const { return !isLoading() && library_.notes().isEmpty(); }
    bool isLoading() const { return library_.isLoading(); }
    bool hasUndo() const { return lastChange_.has_value(); }
    QVariantList spaceList() const;
    int gridLimit() const { return gridLimit_; }

    void setRecorder(LibraryRecorder* recorder);
    // Seams: where dropped files go, and how a note is copied out.
    std::function<void(const QStringList&)> enqueueTranscriptions;
    std::function<void(const QString&)> copyText;
    std::function<void(const Note&, NotesLibrary&, bool)> hoverNote;
    // The note actions that reach other parts: the capture panel on a note, a follow-up recording
    // (possible only while the meeting recorder is idle), and a note put on the clipboard as its text
    // with its files beside it.
    std::function<void(const QUuid&)> openCaptureOn;
    std::function<bool()> recorderIsIdle;
    std::function<void(const QUuid&)> startFollowUp;
    std::function<void(const QString& text, const QStringList& files)> copyNote;

    // The card of one row, for the grid's delegates.
    Q_INVOKABLE QVariantMap card(int row) const;
    // The row of a note by its id as the cards give it, or -1.
    Q_INVOKABLE int rowOf(const QString& noteID) const;
    Q_INVOKABLE void loadMore();
    // Every card of the route at once, for a ring sent to the last.
    Q_INVOKABLE void loadAll();
    Q_INVOKABLE void open(const QString& noteID);
    Q_INVOKABLE void toggleArchive(const QString& noteID);
    Q_INVOKABLE void trash(const QString& noteID);
    Q_INVOKABLE void undo();
    Q_INVOKABLE void dismissUndo();
    Q_INVOKABLE void setPinned(const QString& noteID, bool pinned);
    Q_INVOKABLE void file(const QString& noteID, const QString& spaceID);
    Q_INVOKABLE void copyID(const QString& noteID);
    Q_INVOKABLE void setRole(const QString& noteID, const QString& role);
    Q_INVOKABLE void addToNote(const QString& noteID);
    // Asked when the menu opens.
    Q_INVOKABLE bool canContinueRecording() const;
    Q_INVOKABLE void continueRecording(const QString& noteID);
    // There is no share sheet here: the note's file (its first attachment, else its recording) goes on
    // the clipboard as a file, and a note without one as its title and text.
    Q_INVOKABLE void share(const QString& noteID);
    // The pointer entered or left a note's row or card (Space previews the hovered note).
    Q_INVOKABLE void hover(const QString& noteID, bool inside);
    Q_INVOKABLE QString dragText(const QString& noteID) const;
    // Audio and video files go to the transcription queue; anything else is refused.
    Q_INVOKABLE bool acceptDrop(const QList<QUrl>& urls);
    // Whether a drag carries a file the page would take: only then does the page offer itself.
    Q_INVOKABLE bool takesDrop(const QList<QUrl>& urls) const;

    void rebuild();
    // Relative times ("Now", "5 min. ago") and the day sections move on with the clock.
    void refreshTimes();
    int cardsRevision() const { return cardsRevision_; }

signals:
    void rebuilt();
    void undoChanged();
    void spacesChanged();
    void cardsChanged();

private:
    // A row: its note, in the list the rows were last built from, and its day section.
    struct ShownNote {
        const Note* note = nullptr;
        QString section;
        bool operator==(const ShownNote&) const = default;
    };
    ShownNote shownAt(int row) const;
    QVariantMap cardFor(const Note& note) const;
    void routeChanged();
    void readCardsAgain();
    void readCardAgain(const QUuid& noteID);

    NotesLibrary& library_;
    LibraryState& state_;
    // Shared with every other view of the library: a window built ahead and the one opened count once.
    NoteWordCounts& wordCounts_;
    QPointer<LibraryRecorder> recorder_;
    LibraryLayout layout_ = LibraryLayout::list;
    int gridLimit_ = RouteNotes::gridStep;
    RouteNotes::Sections sections_;
    QVariantList sectionList_;
    std::optional<NotesLibrary::OrganizationChange> lastChange_;
    mutable QHash<QUuid, QVariantMap> cards_;
    NoteMatchFolder folder_;
    // The list the rows point into, kept alive while a search waits for its folds.
    QList<Note> shownFrom_;
    QDate builtOn_;
    int cardsRevision_ = 0;
};

}  // namespace corvella
