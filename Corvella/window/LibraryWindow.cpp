#include "Corvella/window/LibraryWindow.h"
#include "Corvella/window/LibraryWindowQml.h"

#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/MeetingsQml.h"
#include "Corvella/meetings/PendingTranscriptionsModel.h"
#include "Corvella/notelist/NotePreviewFiles.h"
#include "Corvella/notes/LocalizedDates.h"
#include "Corvella/window/OpenWindows.h"
#include "Corvella/window/ThumbnailImageProvider.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUI/Symbols.h"
#include "TessalineUI/TessalineUiQml.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineVoice/VoiceBeamItem.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQmlIncubator>
#include <QQuickWindow>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QTimeZone>
#include <QUndoStack>

#ifdef __GLIBC__
#include <malloc.h>
#endif

extern void qml_register_types_Corvella_Window();

Q_LOGGING_CATEGORY(lcLibraryWindow, "com.corvella.LibraryWindow")

namespace corvella {

namespace {
const QString sidebarKey = QStringLiteral("library.sidebar.isVisible");
const QUrl placeholderPane(QStringLiteral("qrc:/Corvella/Window/qml/PanePlaceholder.qml"));

constexpr QSize openingSize(1000, 700);

// The library window's root, as every opening builds it: at the size it opens at from the start, since
// views built at no size make their content again, at once, when it is shown.
void setWindowSource(QQmlComponent& component) {
    component.setData(QStringLiteral("import Corvella.Window\nLibraryWindow { width: %1; height: %2 }\n")
                          .arg(openingSize.width())
                          .arg(openingSize.height())
                          .toUtf8(),
                      QUrl(QStringLiteral("qrc:/library-window.qml")));
}

// Builds on the main thread in slices, a turn of the event loop between them, so that the dictation
// key and the tray menu are answered meanwhile.
class SlicedIncubation final : public QQmlIncubationController {
public:
    static constexpr int sliceMs = 4;
    SlicedIncubation() {
        timer_.setInterval(0);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (incubatingObjectCount() > 0) incubateFor(sliceMs);
            if (incubatingObjectCount() == 0) timer_.stop();
        });
    }

protected:
    void incubatingObjectCountChanged(int count) override {
        if (count > 0 && !timer_.isActive()) timer_.start();
    }

private:
    QTimer timer_;
};

// Tells `done` once the object is whole or failed, from the event loop: the incubator and its
// controller may be deleted then, never inside their own call.
class Incubation final : public QQmlIncubator {
public:
    Incubation(QObject* guard, std::function<void()> done)
        : QQmlIncubator(Asynchronous), guard_(guard), done_(std::move(done)) {}

    // The object from its making on, whole or not.
    QPointer<QObject> made;

protected:
    void setInitialState(QObject* object) override {
        made = object;
        QQmlIncubator::setInitialState(object);
    }
    void statusChanged(Status status) override {
        if (status == Ready || status == Error) QTimer::singleShot(0, guard_, done_);
    }

private:
    QObject* guard_;
    std::function<void()> done_;
};
}  // namespace

// The window built in slices of the main thread under a controller of its own, which the engine gets back
// after; `done` is called from the event loop once it is whole or failed.
struct LibraryWindow::SlicedBuild {
    SlicedBuild(LibraryWindow& owner, QQmlEngine& engine, LibraryWindowContext* context, std::function<void()> done)
        : engine(engine), component(&engine), incubation(&owner, std::move(done)), context(context) {
        previousSlices = engine.incubationController();
        engine.setIncubationController(&slices);
        setWindowSource(component);
        incubation.setInitialProperties({{u"library"_qs, QVariant::fromValue(context)}});
        started.start();
        component.create(incubation);
    }
    ~SlicedBuild() {
        // Cut off part-built, the window would be deleted later, maybe after its engine: it goes now.
        incubation.clear();
        delete incubation.made.data();
        delete context;
        engine.setIncubationController(previousSlices);
    }
    // The window whole, with its context, which are the caller's from then on; none (and the errors) if
    // it failed.
    QObject* take(LibraryWindowContext*& taken, QString& errors) {
        taken = std::exchange(context, nullptr);
        if (!incubation.isReady()) {
            for (const QQmlError& error : incubation.errors()) errors += error.toString() + u'\n';
            return nullptr;
        }
        QObject* made = incubation.object();
        incubation.made = nullptr;
        return made;
    }

    QQmlEngine& engine;
    QQmlComponent component;
    SlicedIncubation slices;
    QQmlIncubationController* previousSlices = nullptr;  // the engine's own, given back
    Incubation incubation;
    LibraryWindowContext* context = nullptr;  // owned until taken
    QElapsedTimer started;
};

// Over a navigation state of its own, at the user's route with no note open, and with no seam to the rest
// of the application, so that building it changes nothing of the user's and shows nothing.
struct LibraryWindow::Rehearsal {
    Rehearsal(LibraryWindow& owner, QQmlEngine& engine)
        : build(owner, engine, contextFor(owner), [&owner] { owner.endRehearsal(); }) {}

    static LibraryWindowContext* contextFor(LibraryWindow& owner) {
        auto* state = new LibraryState(owner.preferences_);  // at the stored route, which it never writes
        auto* context = new LibraryWindowContext(owner.library(), *state, owner.preferences_, nullptr);
        state->setParent(context);
        context->panes = owner.panes_;
        return context;  // owns its navigation state
    }

    SlicedBuild build;
};

LibraryWindowContext::LibraryWindowContext(NotesLibrary& library, LibraryState& state,
                                           tessaline::Preferences& preferences, meetings::MeetingRecorder* recorder,
                                           QObject* parent)
    : QObject(parent), library_(library), state_(state), preferences_(preferences) {
    recorder_ = new LibraryRecorder(recorder, this);
    sidebar_ = new LibrarySidebarModel(library_, state_, this);
    page_ = new LibraryNotesPage(library_, state_, this);
    page_->setRecorder(recorder_);
    besideNotice_ = new KeptBesideNotice(library_, state_, this);
    connect(&state_, &LibraryState::routeChanged, this, [this] {
        emit routeShapeChanged();
        emit headingChanged();
        emit readerChanged();
    });
    for (auto signal :
         {&LibraryState::openNoteChanged, &LibraryState::openIdeaChanged, &LibraryState::isHeadingScrolledAwayChanged})
        connect(&state_, signal, this, &LibraryWindowContext::headingChanged);
    connect(&state_, &LibraryState::openNoteChanged, this, &LibraryWindowContext::readerChanged);
    connect(&library_, &NotesLibrary::notesChanged, this, &LibraryWindowContext::readerChanged);
    connect(&library_, &NotesLibrary::spacesChanged, this, &LibraryWindowContext::headingChanged);
    // The Space shown was deleted (here, in settings or by another device): all notes show instead
    // of an empty page under a nameless heading.
    connect(&library_, &NotesLibrary::spacesChanged, this, [this] {
        const LibraryRoute route = state_.route();
        if (route.kind == LibraryRoute::Kind::space && !library_.existingSpaceID(route.space))
            state_.setRoute(LibraryRoute::all());
    });
    connect(this, &LibraryWindowContext::sidebarVisibleChanged, this, &LibraryWindowContext::headingChanged);
    // A recording that has just been put away opens, unless a settings page or the ideas list is shown.
    connect(recorder_, &LibraryRecorder::finished, this, [this](const QUuid& noteID) {
        const auto kind = state_.route().kind;
        if (kind == LibraryRoute::Kind::surface || kind == LibraryRoute::Kind::ideas) return;
        library_.followChosenLocation();
        state_.showNote(noteID);
    });
}

bool LibraryWindowContext::sidebarVisible() const {
    return preferences_.boolValue(sidebarKey, true);
}

void LibraryWindowContext::setSidebarVisible(bool visible) {
    if (visible == sidebarVisible()) return;
    preferences_.setValue(sidebarKey, visible);
    emit sidebarVisibleChanged();
}

QString LibraryWindowContext::routeKind() const {
    using Kind = LibraryRoute::Kind;
    switch (state_.route().kind) {
        case Kind::tasks:
            return u"tasks"_qs;
        case Kind::ideas:
            return u"ideas"_qs;
        case Kind::surface:
            return state_.route().surface == SettingsSurface::today ? u"today"_qs : u"surface"_qs;
        default:
            return u"notes"_qs;
    }
}

QString LibraryWindowContext::pageHeading() const {
    return LibraryRoutes::heading(state_.route(), library_, sidebarVisible());
}

QString LibraryWindowContext::detailTitle() const {
    if (state_.openNote()) return QCoreApplication::translate("LibraryDetail", "Note");
    const auto kind = state_.route().kind;
    if (kind == LibraryRoute::Kind::ideas && state_.openIdea())
        return QCoreApplication::translate("LibraryDetail", "Idea");
    if (kind == LibraryRoute::Kind::surface) return LibraryRoutes::title(state_.route());
    if (!state_.isHeadingScrolledAway()) return {};
    if (listsNotes()) return pageHeading();
    return LibraryRoutes::title(state_.route());
}

bool LibraryWindowContext::showsReader() const {
    return listsNotes() && state_.openNote() && library_.lookupNote(*state_.openNote());
}

QUrl LibraryWindowContext::paneFor(const QString& kind) const {
    return panes.value(kind, placeholderPane);
}

void LibraryWindowContext::resurface() {
    auto picked = rediscovery_.pick(library_.notes(), QDateTime::currentDateTimeUtc(),
                                    [] { return QRandomGenerator::system()->generateDouble(); });
    if (picked) state_.showNote(*picked);
}

void LibraryWindowContext::setTranscriptionQueue(meetings::TranscriptionQueue* queue) {
    if (queue && !transcriptions_) transcriptions_ = new PendingTranscriptionsModel(queue, this);
}

void LibraryWindowContext::showDone() {
    state_.setRoute(LibraryRoute::tasks(TaskBucket::done));
}

void LibraryWindowContext::setAssistantPresented(bool presented) {
    if (presented == assistantPresented_) return;
    assistantPresented_ = presented;
    emit assistantPresentedChanged();
}

void LibraryWindowContext::setUndoStack(QUndoStack* stack) {
    undo_ = stack;
    if (!stack) return;
    connect(stack, &QUndoStack::indexChanged, this, [this] {
        // Something new to undo brings the banner; stepping through the stack puts it away.
        const bool pushed = !stepping_ && undo_ && undo_->canUndo() && !undo_->canRedo();
        showsUndoBanner_ = pushed;
        emit undoChanged();
    });
    connect(&state_, &LibraryState::routeChanged, this, &LibraryWindowContext::dismissUndoBanner);
}

bool LibraryWindowContext::canUndo() const {
    return undo_ && undo_->canUndo();
}

bool LibraryWindowContext::canRedo() const {
    return undo_ && undo_->canRedo();
}

void LibraryWindowContext::undo() {
    if (!canUndo()) return;
    stepping_ = true;
    undo_->undo();
    stepping_ = false;
}

void LibraryWindowContext::redo() {
    if (!canRedo()) return;
    stepping_ = true;
    undo_->redo();
    stepping_ = false;
}

void LibraryWindowContext::dismissUndoBanner() {
    if (!showsUndoBanner_) return;
    showsUndoBanner_ = false;
    emit undoChanged();
}

void LibraryWindowContext::write() {
    if (onWrite) onWrite();
}

void registerLibraryWindowQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_Corvella_Window();
        return true;
    }();
    (void)registered;
    tessaline::registerTessalineUiQml(engine);
    engine.addImportPath(QStringLiteral("qrc:/"));
}

LibraryWindow::LibraryWindow(tessaline::Preferences& preferences, Seams seams, QObject* parent)
    : QObject(parent),
      preferences_(preferences),
      seams_(std::move(seams)),
      state_(preferences),
      undo_(new QUndoStack(this)) {
    if (seams_.watchCounts) seams_.watchCounts(this, [this] { countsChanged(); });
}

LibraryWindow::~LibraryWindow() {
    rehearsal_.reset();
    building_.reset();
    if (preview_) delete preview_.data();
    // Hidden first, so that it is closed while still whole; deleting it visible would report the
    // close from inside its own destructor.
    if (window_) window_->hide();
    closing_.deleteWaiting();
}

QQmlEngine& LibraryWindow::engine() {
    if (!engine_) {
        engine_ = std::make_unique<QQmlEngine>();
        registerLibraryWindowQml(*engine_);
        registerMeetingsQml(*engine_);
        // Panes show the voice beam (the reader's card while a summary is written).
        tessaline::voice::registerTessalineVoiceQml(*engine_);
        engine_->addImportPath(QStringLiteral("qrc:/"));
        engine_->addImageProvider(QString::fromLatin1(ThumbnailImageProvider::providerID), new ThumbnailImageProvider);
        if (seams_.preparePanes) seams_.preparePanes(*engine_);
    }
    return *engine_;
}

void LibraryWindow::prepare(std::function<void()> ready) {
    preparing_.push_back(std::move(ready));
    if (preparingInTurns_) return;
    if (!prepared_.empty() || window_) return tellIfPrepared();
    // In three turns of the event loop, none long: the launch prepares right after its tray icon shows,
    // and a click on it must not wait for all of this at once (the engine alone is most of a turn).
    preparingInTurns_ = true;
    // Made on the main thread's first use, each with a thread-local that waits for the loader's
    // lock: the time zone and the date formats the pages use.
    (void)QTimeZone::systemTimeZone();
    (void)LocalizedDates::mediumDateShortTime(QDateTime::currentDateTime());
    tessaline::Symbols::prepareDrawingAhead();
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!window_) (void)engine();
            QMetaObject::invokeMethod(
                this,
                [this] {
                    preparingInTurns_ = false;
                    if (!window_) compileViews();
                    tellIfPrepared();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void LibraryWindow::compileViews() {
    // The window and the panes shown inside it; the preview is a window of its own, made on first use.
    QList<QUrl> views{QUrl(QStringLiteral("qrc:/Corvella/Window/qml/LibraryWindow.qml"))};
    for (auto pane = panes_.cbegin(); pane != panes_.cend(); ++pane)
        if (pane.key() != u"preview"_qs && !pane.value().isEmpty()) views << pane.value();
    for (const QUrl& url : std::as_const(views)) {
        auto component = std::make_unique<QQmlComponent>(&engine());
        connect(component.get(), &QQmlComponent::statusChanged, this,
                [this, made = component.get()](QQmlComponent::Status status) {
                    if (status == QQmlComponent::Loading) return;
                    if (status == QQmlComponent::Error)
                        qCWarning(lcLibraryWindow) << "a view of the library window could not be compiled ahead:"
                                                   << made->errorString();
                    tellIfPrepared();
                });
        component->loadUrl(url, QQmlComponent::Asynchronous);
        prepared_.push_back(std::move(component));
    }
}

namespace {
// Calls `done` once `window` has presented its next frame, is hidden or gone, or after a second (a
// window that has nothing to draw again).
void afterNextFrame(QQuickWindow* window, std::function<void()> done) {
    auto once = std::make_shared<std::function<void()>>(std::move(done));
    auto* watch = new QObject(window);
    const auto call = [once, watch] {
        if (const auto done = std::exchange(*once, {})) done();
        watch->deleteLater();
    };
    QObject::connect(window, &QQuickWindow::frameSwapped, watch, call, Qt::QueuedConnection);
    QObject::connect(window, &QWindow::visibleChanged, watch, [call](bool visible) {
        if (!visible) call();
    });
    QObject::connect(window, &QObject::destroyed, watch, call);
    QTimer::singleShot(1000, watch, call);
    window->update();
}
}  // namespace

void LibraryWindow::whenOpened(std::function<void()> done) {
    if (!building_ && !awaitingViews_) return done();
    opening_.push_back(std::move(done));
}

void LibraryWindow::tellOpened() {
    if (opening_.empty()) return;
    const auto tell = [waiting = std::exchange(opening_, {})] {
        for (const auto& done : waiting) done();
    };
    QQuickWindow* shown = window_.data();
    if (!shown) return tell();
    afterNextFrame(shown, [this, shown = QPointer<QQuickWindow>(shown), tell] {
        NotesLibrary& notes = library();
        if (!notes.isLoading() || !shown) return tell();
        notes.afterLoading(this, [shown, tell] {
            if (shown) afterNextFrame(shown, tell);
            else tell();
        });
    });
}

void LibraryWindow::tellIfPrepared() {
    for (const auto& component : prepared_)
        if (component->isLoading()) return;
    for (const auto& ready : std::exchange(preparing_, {})) ready();
    // Then, with nobody waiting for it: it loads no shared library and starts no thread, so it waits for
    // nothing while the speech models load.
    if (!rehearsed_ && !window_ && !prepared_.empty()) rehearse();
}

void LibraryWindow::rehearse() {
    if (rehearsal_ || rehearsed_ || window_ || building_ || tessaline::QuitSequence::isQuitting()) return;
    // Over the notes, so that their cards are among what is made ready.
    if (NotesLibrary& notes = library(); notes.isLoading()) return notes.afterLoading(this, [this] { rehearse(); });
    // The drawing is chosen before the process's first Qt Quick window, this one too; its probe is not
    // waited for here.
    if (!tessaline::quickWindowsSetUpAtOnce()) return tessaline::whenQuickWindowsSetUpAtOnce(this, [this] { rehearse(); });
    tessaline::beforeFirstQuickWindow();
    rehearsal_ = std::make_unique<Rehearsal>(*this, engine());
    // A quit that begins stops it: nothing more is built for a window nobody will open. (Once the build has
    // ended the step finds nothing to stop.)
    rehearsalQuit_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::stopIntake,
                                                  QStringLiteral("the library window built ahead"),
                                                  [this]() -> QCoro::Task<> {
                                                      endRehearsal();
                                                      co_return;
                                                  });
}

void LibraryWindow::endRehearsal() {
    rehearsed_ = true;
    if (!rehearsal_) return;
    const bool whole = rehearsal_->build.incubation.isReady();
    if (rehearsal_->build.incubation.isError())
        qCWarning(lcLibraryWindow) << "the library window could not be built ahead:"
                                   << rehearsal_->build.incubation.errors();
    const qint64 took = rehearsal_->build.started.elapsed();
    rehearsal_.reset();
    if (!whole) return;
#ifdef __GLIBC__
    // What the hidden window took goes back to the system; what Qt keeps of it stays.
    malloc_trim(0);
#endif
    qCInfo(lcLibraryWindow) << "library window built ahead and put away in" << took << "ms";
}

void LibraryWindow::showPreview(const QStringList& files) {
    if (!preview_) {
        const QUrl url = panes_.value(u"preview"_qs);
        if (url.isEmpty()) return;
        tessaline::beforeFirstQuickWindow();
        QQmlComponent component(&engine(), url);
        QObject* made = component.create();
        auto* window = qobject_cast<QWindow*>(made);
        if (!window) {
            qCWarning(lcLibraryWindow) << "preview window could not be built:" << component.errorString();
            delete made;
            return;
        }
        preview_ = window;
        connect(window, &QWindow::visibleChanged, this, [this](bool visible) {
            if (!visible && previewClosed) previewClosed();
        });
    }
    QVariantList entries;
    for (const QString& file : files) entries << NotePreviewFiles::entryWithText(file);
    preview_->setProperty("files", entries);
    placePreview();
    QMetaObject::invokeMethod(preview_.data(), "showAt", Q_ARG(QVariant, QVariant(0)));
}

// Its own size where the screen has room, else what the screen's work area holds with a margin for
// the window frame; centred over the library window and kept inside that work area.
void LibraryWindow::placePreview() {
    QScreen* screen = window_ ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen || !preview_) return;
    const QRect area = screen->availableGeometry();
    constexpr int frame = 48;
    const QSize wanted(720, 540);
    const QSize size(std::min(wanted.width(), area.width() - frame), std::min(wanted.height(), area.height() - frame));
    const QPoint centre = window_ && window_->isVisible() ? window_->geometry().center() : area.center();
    const int x = std::clamp(centre.x() - size.width() / 2, area.left() + frame / 2, area.right() - frame / 2 - size.width());
    const int y = std::clamp(centre.y() - size.height() / 2, area.top() + frame / 2, area.bottom() - frame / 2 - size.height());
    preview_->setGeometry(QRect(QPoint(x, y), size));
}

void LibraryWindow::closePreview() {
    if (preview_) preview_->close();
}

bool LibraryWindow::isPreviewVisible() const {
    return preview_ && preview_->isVisible();
}

QQuickWindow* LibraryWindow::window() const {
    return window_.data();
}

NotesLibrary& LibraryWindow::library() {
    return seams_.library ? seams_.library() : NotesLibrary::shared();
}

void LibraryWindow::setPane(const QString& kind, const QUrl& component) {
    panes_.insert(kind, component);
    if (context_) context_->panes = panes_;
}

void LibraryWindow::countsChanged() {
    if (context_) context_->sidebar()->refresh();
}

void LibraryWindow::show(std::optional<LibraryRoute> route, std::optional<QUuid> note) {
    open(std::move(route), note, false);
}

void LibraryWindow::showOnceBuilt() {
    open(std::nullopt, std::nullopt, true);
}

void LibraryWindow::open(std::optional<LibraryRoute> route, std::optional<QUuid> note, bool inSlices) {
    NotesLibrary& notes = library();
    notes.followChosenLocation();
    if (state_.route().kind == LibraryRoute::Kind::space && !notes.existingSpaceID(state_.route().space))
        state_.setRoute(LibraryRoute::all());
    if (route) {
        state_.setRoute(*route);
        state_.setOpenIdea(std::nullopt);
        if (route->kind == LibraryRoute::Kind::surface || route->kind == LibraryRoute::Kind::ideas)
            state_.setOpenNote(std::nullopt);
    }
    if (note) state_.showNote(*note);

    // The window asked for while it was being built ahead opens now, built for the user; once it has
    // opened, nothing is built ahead any more.
    if (rehearsal_) endRehearsal();
    rehearsed_ = true;

    if (window_) {
        // Brought back as the user left it: `show()` would make a maximised window normal again.
        if (window_->windowStates().testFlag(Qt::WindowMinimized))
            window_->setWindowStates(window_->windowStates() & ~Qt::WindowMinimized);
        window_->setVisible(true);
        window_->raise();
        window_->requestActivate();
        return;
    }
    // Asked again while it is built in slices: it opens then, at the state asked for now.
    if (building_ || awaitingViews_) return;
    if (inSlices) {
        // Once its views are compiled on the loader's thread: built before, each slice that met a view
        // not yet compiled would wait for that thread.
        // Nor is the drawing's set-up waited for on the main thread: the probe of the graphics driver it may
        // wait for still runs, for long on a busy machine, and keys and timers would wait with it.
        awaitingViews_ = true;
        prepare([this] {
            tessaline::whenQuickWindowsSetUpAtOnce(this, [this] {
                awaitingViews_ = false;
                buildInSlices();
            });
        });
        return;
    }

    // Set up by the first window, not when the views are prepared: it may probe the graphics driver,
    // which holds the launch's main thread for long.
    tessaline::beforeFirstQuickWindow();
    LibraryWindowContext* context = makeContext();
    QQmlComponent component(&engine());
    setWindowSource(component);
    QObject* made = component.createWithInitialProperties({{u"library"_qs, QVariant::fromValue(context)}});
    adopt(made, context, component.errorString());
}

void LibraryWindow::buildInSlices() {
    if (building_) return;
    if (window_ || tessaline::QuitSequence::isQuitting()) return tellOpened();
    tessaline::beforeFirstQuickWindow();
    building_ = std::make_unique<SlicedBuild>(*this, engine(), makeContext(), [this] { finishBuilding(); });
    buildingQuit_ = tessaline::QuitSequence::add(tessaline::QuitSequence::Stage::stopIntake,
                                                 QStringLiteral("the library window being built"),
                                                 [this]() -> QCoro::Task<> {
                                                     building_.reset();
                                                     tellOpened();
                                                     co_return;
                                                 });
}

void LibraryWindow::finishBuilding() {
    const std::unique_ptr<SlicedBuild> built = std::move(building_);
    buildingQuit_ = {};
    if (!built) return;
    LibraryWindowContext* context = nullptr;
    QString errors;
    QObject* made = built->take(context, errors);
    adopt(made, context, errors);
}

LibraryWindowContext* LibraryWindow::makeContext() {
    meetings::MeetingRecorder* recorder = seams_.recorder ? seams_.recorder() : meetings::MeetingRecorder::shared();
    auto* context = new LibraryWindowContext(library(), state_, preferences_, recorder, this);
    context->panes = panes_;
    context->setUndoStack(undo_);
    if (seams_.transcriptionQueue) context->setTranscriptionQueue(seams_.transcriptionQueue());
    context->onWrite = [this] {
        if (openCapture) openCapture();
    };
    context->sidebar()->routeCount = seams_.routeCount;
    context->sidebar()->reloadCounts = seams_.reloadCounts;
    if (seams_.presentSurface)
        context->sidebar()->manageSpacesAction = [present = seams_.presentSurface] { present(SettingsSurface::notes); };
    context->page()->enqueueTranscriptions = seams_.transcribe;
    context->page()->hoverNote = seams_.hoverNote;
    context->page()->copyText = seams_.copyText;
    context->page()->openCaptureOn = seams_.openCaptureOn;
    context->page()->recorderIsIdle = seams_.recorderIsIdle;
    context->page()->startFollowUp = seams_.startFollowUp;
    context->page()->copyNote = seams_.copyNote;
    return context;
}

void LibraryWindow::adopt(QObject* made, LibraryWindowContext* context, const QString& errors) {
    auto* window = qobject_cast<QQuickWindow*>(made);
    if (!window) {
        qCWarning(lcLibraryWindow) << "library window could not be built:" << errors;
        delete made;
        delete context;
        return tellOpened();
    }
    context->setParent(window);
    context_ = context;
    window_ = window;
    window->setObjectName(u"corvella-library"_qs);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(openingSize.width() / 2, openingSize.height() / 2));
    }
    connect(window, &QQuickWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) windowClosed();
    });
    // A window the user maximised opens maximised again; hiding it is not a change of its state.
    connect(window, &QWindow::windowStateChanged, this, [this, window](Qt::WindowState state) {
        if (window->isVisible() && state != Qt::WindowMinimized)
            preferences_.setValue(maximizedKey(), state == Qt::WindowMaximized);
    });
    OpenWindows::opened();
    if (preferences_.boolValue(maximizedKey()))
        window->showMaximized();
    else
        window->show();
    window->raise();
    window->requestActivate();
    qCInfo(lcLibraryWindow) << "library window opened";
    tellOpened();
}

QString LibraryWindow::maximizedKey() {
    return u"library.window.isMaximized"_qs;
}

void LibraryWindow::windowClosed() {
    if (!window_) return;
    QQuickWindow* window = window_;
    window_.clear();
    closePreview();
    context_.clear();
    closing_.add(window);
    OpenWindows::closed();
    qCInfo(lcLibraryWindow) << "library window closed";
}

}  // namespace corvella

#include "moc_LibraryWindow.cpp"
