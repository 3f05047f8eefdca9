#pragma once

#include "Corvella/shell/ShellSeams.h"
#include "Corvella/window/KeptBesideNotice.h"
#include "Corvella/window/LibraryNotesPage.h"
#include "Corvella/window/LibraryRecorder.h"
#include "Corvella/window/LibrarySidebarModel.h"
#include "Corvella/window/LibraryState.h"
#include "Corvella/window/OpenWindows.h"
#include "Corvella/window/Rediscovery.h"
#include "TessalineUtils/QuitSequence.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>
#include <memory>
#include <vector>

#include <QtQml/qqmlregistration.h>

class QQmlComponent;
class QQmlEngine;
class QQuickWindow;
class QUndoStack;
class QWindow;

namespace tessaline {
class Preferences;
}

namespace corvella {
namespace meetings {
class TranscriptionQueue;
}

// What the library window's views reach: the navigation state, the models and the seams to
// neighbours. One per opening of the window.
class LibraryWindowContext final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library window")
    Q_PROPERTY(corvella::LibraryState* state READ state CONSTANT)
    Q_PROPERTY(corvella::LibrarySidebarModel* sidebar READ sidebar CONSTANT)
    Q_PROPERTY(corvella::LibraryNotesPage* page READ page CONSTANT)
    Q_PROPERTY(corvella::LibraryRecorder* recorder READ recorder CONSTANT)
    // A version of a note kept beside it as a note of its own, until seen.
    Q_PROPERTY(corvella::KeptBesideNotice* besideNotice READ besideNotice CONSTANT)
    Q_PROPERTY(bool sidebarVisible READ sidebarVisible WRITE setSidebarVisible NOTIFY sidebarVisibleChanged)
    Q_PROPERTY(bool listsNotes READ listsNotes NOTIFY routeShapeChanged)
    Q_PROPERTY(QString routeKind READ routeKind NOTIFY routeShapeChanged)
    Q_PROPERTY(QString pageHeading READ pageHeading NOTIFY headingChanged)
    Q_PROPERTY(QString detailTitle READ detailTitle NOTIFY headingChanged)
    Q_PROPERTY(bool showsReader READ showsReader NOTIFY readerChanged)
    Q_PROPERTY(bool canResurface READ canResurface NOTIFY readerChanged)
    // The pending file transcriptions; null without a queue.
    Q_PROPERTY(QObject* transcriptions READ transcriptions CONSTANT)
    Q_PROPERTY(
        bool assistantPresented READ assistantPresented WRITE setAssistantPresented NOTIFY assistantPresentedChanged)
    Q_PROPERTY(QObject* notesLibrary READ notesLibrary CONSTANT)
    // The window's Undo and Redo (a task deletion), and the banner that offers Undo after one.
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY undoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY undoChanged)
    Q_PROPERTY(bool showsUndoBanner READ showsUndoBanner NOTIFY undoChanged)

public:
    LibraryWindowContext(NotesLibrary& library, LibraryState& state, tessaline::Preferences& preferences,
                         meetings::MeetingRecorder* recorder, QObject* parent = nullptr);

    LibraryState* state() const { return &state_; }
    LibrarySidebarModel* sidebar() const { return sidebar_; }
    LibraryNotesPage* page() const { return page_; }
    LibraryRecorder* recorder() const { return recorder_; }
    KeptBesideNotice* besideNotice() const { return besideNotice_; }
    NotesLibrary* notesLibrary() const { return &library_; }
    bool sidebarVisible() const;
    void setSidebarVisible(bool visible);
    bool listsNotes() const { return LibraryRoutes::listsNotes(state_.route()); }
    QString routeKind() const;
    QString pageHeading() const;
    QString detailTitle() const;
    bool showsReader() const;

    // The component a route kind ("tasks", "today", "ideas", "surface") or the reader ("reader") shows.
    Q_INVOKABLE QUrl paneFor(const QString& kind) const;
    Q_INVOKABLE void write();
    bool canResurface() const { return !library_.notes().isEmpty(); }
    // Opens a note not looked at in a while.
    Q_INVOKABLE void resurface();
    Q_INVOKABLE QString routeTitle() const { return LibraryRoutes::title(state_.route()); }
    // The tasks routes' "More" menu.
    Q_INVOKABLE void showDone();
    bool assistantPresented() const { return assistantPresented_; }
    QObject* transcriptions() const { return transcriptions_; }
    void setTranscriptionQueue(meetings::TranscriptionQueue* queue);
    void setAssistantPresented(bool presented);
    // The window's undo stack; none: nothing to undo.
    void setUndoStack(QUndoStack* stack);
    bool canUndo() const;
    bool canRedo() const;
    bool showsUndoBanner() const { return showsUndoBanner_; }
    Q_INVOKABLE void undo();
    Q_INVOKABLE void redo();
    Q_INVOKABLE void dismissUndoBanner();

    QHash<QString, QUrl> panes;
    std::function<void()> onWrite;

signals:
    void sidebarVisibleChanged();
    void routeShapeChanged();
    void headingChanged();
    void readerChanged();
    void assistantPresentedChanged();
    void undoChanged();

private:
    NotesLibrary& library_;
    LibraryState& state_;
    tessaline::Preferences& preferences_;
    LibrarySidebarModel* sidebar_;
    LibraryNotesPage* page_;
    LibraryRecorder* recorder_;
    KeptBesideNotice* besideNotice_;
    Rediscovery rediscovery_;
    bool assistantPresented_ = false;
    QObject* transcriptions_ = nullptr;
    QPointer<QUndoStack> undo_;
    bool showsUndoBanner_ = false;
    bool stepping_ = false;  // an undo or redo of ours moves the stack
};

// The library window's owner, made once for the process; every way of opening the library goes
// through `show`. The window exists only while it is open; the navigation state outlives it.
class LibraryWindow final : public QObject, public LibraryWindowController {
    Q_OBJECT

public:
    struct Seams {
        std::function<NotesLibrary&()> library;  // the shared library when empty
        std::function<meetings::MeetingRecorder*()> recorder;
        std::function<void(const QStringList&)> transcribe;
        std::function<meetings::TranscriptionQueue*()> transcriptionQueue;
        std::function<void(const QString&)> copyText;
        // The sidebar's counts of task lists and ideas, and their reload when it comes on screen.
        LibrarySidebarModel::RouteCount routeCount;
        std::function<void()> reloadCounts;
        // Calls its function, while the given object lives, whenever those counts change.
        std::function<QMetaObject::Connection(QObject*, std::function<void()>)> watchCounts;
        std::function<void(SettingsSurface)> presentSurface;
        // The pointer entered (true) or left (false) a note of the list or grid.
        std::function<void(const Note&, NotesLibrary&, bool)> hoverNote;
        // The note actions of the list and grid that reach other parts (see `LibraryNotesPage`).
        std::function<void(const QUuid&)> openCaptureOn;
        std::function<bool()> recorderIsIdle;
        std::function<void(const QUuid&)> startFollowUp;
        std::function<void(const QString& text, const QStringList& files)> copyNote;
        // Readies the window's engine for the panes plugged in from other modules.
        std::function<void(QQmlEngine&)> preparePanes;
    };

    LibraryWindow(tessaline::Preferences& preferences, Seams seams, QObject* parent = nullptr);
    // Whether the window was maximised when last shown.
    static QString maximizedKey();
    ~LibraryWindow() override;

    void show(std::optional<LibraryRoute> route, std::optional<QUuid> note) override;
    void showOnceBuilt() override;
    // Makes the window's engine and compiles its views and the panes set so far, loading the libraries
    // they import, on the engine's loader thread; `ready` is called once that is done or failed. The
    // first `show` then only builds the window, and loads nothing while another thread holds the
    // loader's lock. After `ready`, the window is built once, hidden, in slices of the main thread, and
    // thrown away (a `show` meanwhile cuts that short).
    void prepare(std::function<void()> ready) override;
    void whenOpened(std::function<void()> done) override;
    // Plugs a pane in: "tasks", "today", "ideas", "surface", "reader", "assistant", or "preview" (a window
    // with `files` and `showAt(index)`).
    void setPane(const QString& kind, const QUrl& component);
    // The preview window on these files, from the first, made on first use and placed within the
    // screen of this window; closing it by any means calls `previewClosed`.
    void showPreview(const QStringList& files);
    void closePreview();
    bool isPreviewVisible() const;
    std::function<void()> previewClosed;
    // The counts behind `Seams::routeCount` changed.
    void countsChanged();

    LibraryState& state() { return state_; }
    // Outlives the window, so that a deletion made in it can be undone when it is opened again.
    QUndoStack& undoStack() { return *undo_; }
    QQuickWindow* window() const;
    LibraryWindowContext* context() const { return context_; }

private:
    void placePreview();
    void windowClosed();
    void tellIfPrepared();
    void rehearse();
    void endRehearsal();
    void open(std::optional<LibraryRoute> route, std::optional<QUuid> note, bool inSlices);
    void buildInSlices();
    void finishBuilding();
    LibraryWindowContext* makeContext();
    // Takes the window built (or nothing, when it failed) and shows it.
    void adopt(QObject* made, LibraryWindowContext* context, const QString& errors);
    // Calls who waits in `whenOpened`.
    void tellOpened();
    // Starts compiling the window's views and panes on the loader's thread (`prepared_`).
    void compileViews();
    NotesLibrary& library();
    QQmlEngine& engine();

    tessaline::Preferences& preferences_;
    Seams seams_;
    LibraryState state_;
    QUndoStack* undo_;
    std::unique_ptr<QQmlEngine> engine_;
    // The window's views and its panes compiled ahead, kept so that the engine keeps them; and who
    // waits for them.
    std::vector<std::unique_ptr<QQmlComponent>> prepared_;
    std::vector<std::function<void()>> preparing_;
    bool preparingInTurns_ = false;  // what comes before compiling the views is still being made
    // The window built once, hidden, after its views are compiled and thrown away, so that the first
    // real opening finds Qt's fonts, types and memory ready.
    struct SlicedBuild;
    struct Rehearsal;
    std::unique_ptr<Rehearsal> rehearsal_;
    // The window being built for the user in slices (`showOnceBuilt`).
    std::unique_ptr<SlicedBuild> building_;
    bool awaitingViews_ = false;  // to be built in slices once its views are compiled
    std::vector<std::function<void()>> opening_;  // who waits for that window to have drawn
    tessaline::QuitSequence::Registration buildingQuit_;
    bool rehearsed_ = false;
    tessaline::QuitSequence::Registration rehearsalQuit_;
    QPointer<QQuickWindow> window_;
    QPointer<LibraryWindowContext> context_;
    QHash<QString, QUrl> panes_;
    QPointer<QWindow> preview_;
    OpenWindows::DeferredDeletions closing_;  // closed windows
};

}  // namespace corvella
