#include "Corvella/shell/MenuBarController.h"

#include "Corvella/shell/AppLinks.h"
#include "Corvella/shell/ApplicationShortcut.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/QuitSequence.h"
#include "TessalineUtils/UnreadableFile.h"
#include "platform/desktop/OpenExternally.h"
#include "platform/keys/GlobalKeyGrabber.h"
#include "platform/statusitem/StatusItem.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

CORVELLA_LOG(lcMenuBar, "MenuBarController")

namespace corvella {

namespace {
const QString kEllipsis = QStringLiteral("\u2026");

// Shown beside "Quit Corvella" and taken in every window.
QKeySequence quitSequence() {
    return QKeySequence(Qt::CTRL | Qt::Key_Q);
}

// Windows of subsystems not built yet: asking for them only leaves a line in the log.
class AbsentSettingsWindow final : public SettingsWindowController {
public:
    void show(std::optional<SettingsSurface>) override { qCInfo(lcMenuBar) << "the settings window is not available"; }
};
class AbsentLibraryWindow final : public LibraryWindowController {
public:
    void show(std::optional<LibraryRoute>, std::optional<QUuid>) override {
        qCInfo(lcMenuBar) << "the library window is not available";
    }
};
}  // namespace

MenuBarController::MenuBarController(AppState& state, std::unique_ptr<platform::StatusItem> statusItem,
                                     LaunchServices& services, QObject* parent)
    : QObject(parent), state_(state), services_(services), statusItem_(std::move(statusItem)) {
    // The icon first, handed to the tray before the windows behind the menu are made (the library's
    // starts the tasks' and ideas' folder watches): nothing it shows needs them, and the menu and a
    // drop reach them only once the launch is done.
    if (statusItem_) {
        connect(statusItem_.get(), &platform::StatusItem::menuAboutToShow, this, &MenuBarController::menuNeedsUpdate);
        connect(statusItem_.get(), &platform::StatusItem::menuClosed, this, &MenuBarController::menuDidClose);
        connect(&state_, &AppState::permissionStateChanged, this, [this] { updateGlyph(state_.permissionState()); });
        // A file dropped on the item, where the tray lets it take drops, is opened as if opened with the app.
        QPointer<MenuBarController> self(this);
        statusItem_->onDrop = [self](const QList<QUrl>& files) { return self && self->openFiles(files); };
        statusItem_->takesDrop = [self](const QList<QUrl>& files) { return self && self->takesFiles(files); };
        updateGlyph(state_.permissionState());
        statusItem_->show();
        if (!statusItem_->isAvailable())
            qCInfo(lcMenuBar) << "no status area is running; the menu is not shown until one starts";
    }
    settings_ = services_.makeSettingsWindow(state_);
    if (!settings_) settings_ = std::make_unique<AbsentSettingsWindow>();
    library_ = services_.makeLibraryWindow(state_);
    if (!library_) library_ = std::make_unique<AbsentLibraryWindow>();
    library_->openCapture = [this] { openCapture(); };
    quitKey_ = std::make_unique<ApplicationShortcut>(quitSequence(),
                                                     [this] { askToQuit(QStringLiteral("Ctrl+Q pressed")); });

    openURL = [](const QUrl& url) { return platform::openExternally(url); };
    // Shown beside the app, never in an event loop of its own: one told at launch would hold the
    // launch (dictation unarmed) until answered, and a quit asked meanwhile could not end cleanly.
    showAlert = [](const QString& message, const QString& informative) {
        auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationDisplayName(), message);
        box->setInformativeText(informative);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    };
    // The store reports only the first failure of a run of them, so the user is told once.
    connect(&state_.preferences(), &tessaline::Preferences::writeFailed, this,
            [this](const QString& message) { showAlert(tr("Corvella could not save its settings."), message); });
    connect(&state_.preferences(), &tessaline::Preferences::keptUnreadableFile, this,
            &MenuBarController::tellUnreadableFile);
    auto& kept = tessaline::UnreadableFile::Notices::shared();
    connect(&kept, &tessaline::UnreadableFile::Notices::told, this, &MenuBarController::tellUnreadableFile);
    // Found when the settings and libraries were opened, long before this menu: told once the launch has settled.
    QMetaObject::invokeMethod(
        this,
        [this, notice = state_.preferences().takeUnreadableNotice()] {
            if (notice) tellUnreadableFile(*notice);
            for (const QString& untold : tessaline::UnreadableFile::Notices::shared().takeUntold())
                tellUnreadableFile(untold);
        },
        Qt::QueuedConnection);

    keyGrabber_ = services_.makeKeyGrabber();
    if (keyGrabber_) {
        QPointer<MenuBarController> self(this);
        hotKeys_ = std::make_unique<GlobalHotKeys>(*keyGrabber_, state_.preferences(), [self](GlobalShortcut shortcut) {
            if (self) self->performShortcut(shortcut);
        });
        hotKeys_->start();
    }
}

MenuBarController::~MenuBarController() = default;

void MenuBarController::tellUnreadableFile(const QString& notice) {
    showAlert(tr("Corvella could not read one of its files."), notice);
}

const QStringList& MenuBarController::transcribableExtensions() {
    static const QStringList extensions{"mp3",  "m4a", "wav", "aiff", "aif", "caf",
                                        "flac", "aac", "m4b", "mp4",  "mov", "m4v"};
    return extensions;
}

void MenuBarController::showChord(QAction* item, GlobalShortcut shortcut) const {
    const auto stored = GlobalShortcuts::chord(shortcut, state_.preferences());
    if (!stored || stored->menuKeyEquivalent().isEmpty()) return;
    // Named, not bound: the key layer grabs the chord, and Qt's own shortcut text would read
    // "Meta+Alt+C" where the rest of the app says "Alt+Super+C". The menu shows what follows a tab
    // in its shortcut column.
    item->setText(item->text() + u'\t' + stored->displayLabel());
}

QAction* MenuBarController::addItem(QMenu* menu, const QString& title, const char* icon,
                                    void (MenuBarController::*action)()) {
    QAction* item = menu->addAction(title);
    const QIcon themed = QIcon::fromTheme(QString::fromLatin1(icon));
    if (!themed.isNull()) item->setIcon(themed);
    item->setIconVisibleInMenu(true);
    if (action) connect(item, &QAction::triggered, this, action);
    return item;
}

void MenuBarController::menuNeedsUpdate() {
    if (!statusItem_) return;
    QMenu* menu = statusItem_->menu();
    menu->clear();
    addRecordingItems(menu);

    QAction* capture = addItem(menu, tr("Capture") + kEllipsis, "list-add", &MenuBarController::openCapture);
    showChord(capture, GlobalShortcut::capture);
    menu->addSeparator();
    addItem(menu, tr("Notes") + kEllipsis, "text-x-generic", &MenuBarController::openNotes);
    addItem(menu, tr("Ideas") + kEllipsis, "dialog-information", &MenuBarController::openIdeas);
    addItem(menu, tr("Tasks") + kEllipsis, "view-task", &MenuBarController::openTasks);
    menu->addSeparator();
    addItem(menu, tr("About you") + kEllipsis, "user-identity", &MenuBarController::openAboutYou);
    QAction* settingsItem = addItem(menu, tr("Settings\u2026"), "preferences-system", &MenuBarController::openSettings);
    settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // What this copy was built without is greyed, saying so on the item (the reason in its tool tip),
    // rather than offered and refused after a click.
    const auto unavailable = [](QAction* item, const QString& title, const QString& why) {
        item->setText(title);
        item->setToolTip(why);
        item->setEnabled(false);
    };
    QAction* check =
        addItem(menu, tr("Check for Updates\u2026"), "system-software-update", &MenuBarController::checkForUpdates);
    if (!services_.updater())
        unavailable(check, tr("Check for Updates (not set up)"),
                    tr("This copy of Corvella has no release feed or update signing key. You are running %1.")
                        .arg(tessaline::BundleInfo::main().shortVersion()));
    QAction* feedback = addItem(menu, tr("Send Feedback\u2026"), "mail-message-new", &MenuBarController::openFeedback);
    QAction* roadmap = addItem(menu, tr("What's Planned\u2026"), "x-office-calendar", &MenuBarController::openRoadmap);
    if (!AppLinks::feedbackBoardURL()) {
        const QString why = tr("This copy of Corvella has no feedback board, where the plans are kept too.");
        unavailable(feedback, tr("Send Feedback (not set up)"), why);
        unavailable(roadmap, tr("What's Planned (not set up)"), why);
        menu->setToolTipsVisible(true);
    }
    menu->addSeparator();
    QAction* quit = addItem(menu, tr("Quit Corvella"), "application-exit", nullptr);
    quit->setShortcut(quitSequence());
    connect(
        quit, &QAction::triggered, this, [this] { askToQuit(QStringLiteral("chosen from the menu")); },
        Qt::QueuedConnection);

    addUpdateItem(menu, check);
    insertNotices(menu);
    startElapsedTicker();
}

void MenuBarController::quit(const QString& why) {
    tessaline::QuitSequence::quit(why);
}

void MenuBarController::askToQuit(const QString& why) {
    if (!services_.typingAtRisk()) return quit(why);
    if (quitQuestion_) {
        quitQuestion_->raise();
        quitQuestion_->activateWindow();
        return;
    }
    // Beside the app like the other alerts: an event loop of its own would hold a quit asked meanwhile.
    auto* box = new QMessageBox(QMessageBox::Warning, QApplication::applicationDisplayName(),
                                tr("What you typed in a note would be lost."), QMessageBox::NoButton);
    box->setInformativeText(tr("Corvella can neither save the note nor keep a draft of it: the folders it "
                               "writes to are full or cannot be written. Free some space, or keep Corvella "
                               "open until the note is saved."));
    QPushButton* keep = box->addButton(tr("Keep Corvella Open"), QMessageBox::RejectRole);
    QPushButton* leave = box->addButton(tr("Quit Anyway"), QMessageBox::DestructiveRole);
    box->setDefaultButton(keep);
    box->setEscapeButton(keep);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    connect(box, &QMessageBox::buttonClicked, this, [why, leave](QAbstractButton* chosen) {
        if (chosen == leave) quit(why + QStringLiteral(", typing that could not be kept given up"));
    });
    quitQuestion_ = box;
    box->show();
}

void MenuBarController::menuDidClose() {
    elapsedTicker_.reset();
    elapsedItem_.clear();
}

void MenuBarController::openCapture() {
    CaptureController* capture = currentCapture ? currentCapture() : nullptr;
    if (!capture) return;
    const bool recording = capture->isRecording();
    if (!recording) capture->clearTarget();
    capture->show(recording);
}

void MenuBarController::openNotes() {
    library_->show(LibraryRoute::all(), std::nullopt);
}
void MenuBarController::openIdeas() {
    library_->show(LibraryRoute::ideas(), std::nullopt);
}
void MenuBarController::openTasks() {
    library_->show(LibraryRoute::tasks(TaskBucket::next), std::nullopt);
}
void MenuBarController::openAboutYou() {
    presentSurface(SettingsSurface::aboutYou);
}
void MenuBarController::openSettings() {
    settings_->show(std::nullopt);
}

// Offered only when there is a board (menuNeedsUpdate).
void MenuBarController::openFeedback() {
    if (auto url = AppLinks::feedbackBoardURL()) openLink(*url);
}

void MenuBarController::openRoadmap() {
    if (auto url = AppLinks::roadmapURL()) openLink(*url);
}

void MenuBarController::openLink(const QUrl& url) {
    if (openURL(url)) return;
    qCInfo(lcMenuBar) << "no application opened the address";
    showAlert(tr("Corvella could not open %1.").arg(url.toDisplayString()),
              tr("No application on this computer is set to open web addresses."));
}

void MenuBarController::presentSurface(SettingsSurface surface) {
    if (surface == SettingsSurface::today || surface == SettingsSurface::tasks)
        library_->show(LibraryRoute::onSurface(surface), std::nullopt);
    else
        settings_->show(surface);
}

namespace {
QList<QUrl> transcribable(const QList<QUrl>& urls) {
    QList<QUrl> kept;
    for (const QUrl& url : urls)
        if (MenuBarController::transcribableExtensions().contains(QFileInfo(url.path()).suffix().toLower()))
            kept << url;
    return kept;
}
}  // namespace

bool MenuBarController::takesFiles(const QList<QUrl>& urls) const {
    return !transcribable(urls).isEmpty() && services_.transcriptionQueue();
}

bool MenuBarController::openFiles(const QList<QUrl>& urls) {
    const QList<QUrl> kept = transcribable(urls);
    if (kept.isEmpty()) {
        qCInfo(lcMenuBar, "none of %lld file(s) can be transcribed", static_cast<long long>(urls.size()));
        return false;
    }
    TranscriptionQueue* queue = services_.transcriptionQueue();
    if (!queue) {
        qCInfo(lcMenuBar, "transcription is not available; %lld file(s) not queued",
               static_cast<long long>(kept.size()));
        return false;
    }
    queue->enqueue(kept);
    qCInfo(lcMenuBar, "queued %lld file(s) for transcription", static_cast<long long>(kept.size()));
    library_->show(LibraryRoute::all(), std::nullopt);
    return true;
}

void MenuBarController::performShortcut(GlobalShortcut shortcut) {
    if (statusItem_) statusItem_->cancelTracking();
    switch (shortcut) {
        case GlobalShortcut::capture: {
            CaptureController* capture = currentCapture ? currentCapture() : nullptr;
            if (!capture) return;
            if (capture->isPanelVisible()) {
                capture->closePanel();
                return;
            }
            openCapture();
            return;
        }
        case GlobalShortcut::searchNotes:
            if (NoteSearchController* search = services_.noteSearch()) {
                search->setOpenAction([self = QPointer<MenuBarController>(this)](const QUuid& id) {
                    if (self) self->library_->show(std::nullopt, id);
                });
                search->show();
            }
            return;
        case GlobalShortcut::recording: {
            MeetingRecorder* recorder = services_.meetingRecorder();
            if (recorder && recorder->phase() != MeetingRecorder::Phase::idle)
                stopRecording();
            else
                startNotetaker();
            return;
        }
        case GlobalShortcut::askSuggestion:
            if (BriefDirector* brief = services_.briefDirector()) brief->readNow();
            return;
    }
}

}  // namespace corvella

#include "moc_MenuBarController.cpp"
