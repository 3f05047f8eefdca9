#pragma once

#include "Corvella/shell/AppState.h"
#include "Corvella/shell/LaunchServices.h"
#include "platform/keys/GlobalKeyGrabber.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <memory>

#include <QAction>
class QMenu;

namespace platform {
class StatusItem;
}

namespace corvella {

// The status item and its menu: rebuilt every time it opens, its actions open the application's
// windows and panels. Also routes the application-wide shortcuts and takes files for transcription.
class ApplicationShortcut;

class MenuBarController : public QObject {
    Q_OBJECT
public:
    // `statusItem` may be null (no status area): the controller still serves windows and shortcuts.
    MenuBarController(AppState& state, std::unique_ptr<platform::StatusItem> statusItem, LaunchServices& services,
                      QObject* parent = nullptr);
    ~MenuBarController() override;

    static const QStringList& transcribableExtensions();
    // "Quit Corvella", however asked (the menu, a signal from the session), from any thread: what the
    // windows hold is saved and the work under way finished while the event loop runs, then the loop
    // ends and the application is torn down (QuitSequence). `why` goes to the log.
    static void quit(const QString& why);
    // A quit the user asked for here (the menu, Ctrl+Q): when it would lose typing that cannot be kept
    // anywhere, the user is asked first.
    void askToQuit(const QString& why);

    AppState& state() { return state_; }
    platform::StatusItem* statusItem() const { return statusItem_.get(); }
    SettingsWindowController& settings() { return *settings_; }
    LibraryWindowController& library() { return *library_; }

    void menuNeedsUpdate();
    void menuDidClose();
    void presentSurface(SettingsSurface surface);
    bool openFiles(const QList<QUrl>& urls);
    // Whether `openFiles` would take any of them: at least one can be transcribed, and there is a queue.
    bool takesFiles(const QList<QUrl>& urls) const;
    void performShortcut(GlobalShortcut shortcut);

    void openCapture();
    void openNotes();
    void openIdeas();
    void openTasks();
    void openAboutYou();
    void openSettings();
    void checkForUpdates();
    // An update found by a check (scheduled or asked for): shows it and its download in the update panel.
    void downloadUpdate();
    // A downloaded update waits for a restart: restarts into it now.
    void restartToFinishUpdating();
    void openFeedback();
    void openRoadmap();
    void startNotetaker();
    void stopNotetaker();
    void undoLearning();
    // A file of the user's that could not be read was copied aside (or left alone): says so in an alert.
    void tellUnreadableFile(const QString& notice);

    void addRecordingItems(QMenu* menu);
    // The item for an update the app knows of, placed before `before` ("Check for Updates…").
    void addUpdateItem(QMenu* menu, QAction* before);
    void insertNotices(QMenu* menu);
    void startElapsedTicker();
    void stopRecording();
    QAction* elapsedItem() const { return elapsedItem_.data(); }
    bool isTicking() const { return elapsedTicker_ != nullptr; }
    void tick();

    static QImage statusGlyph();
    static QImage attentionGlyph(const QImage& glyph);
    // The glyph with the red light of a recording in its corner.
    static QImage recordingGlyph(const QImage& glyph);
    void updateGlyph(PermissionState permission);
    // A meeting recording started, paused or ended: the glyph and its tool tip show it, the time ticking.
    void followRecording(MeetingRecorder::Phase phase);

    // Replaceable for tests: opening an address (false when nothing opened it), and a modal alert
    // (message, informative text).
    std::function<bool(const QUrl&)> openURL;
    std::function<void(const QString&, const QString&)> showAlert;
    // The delegate's quick-capture controller, when there is one.
    std::function<CaptureController*()> currentCapture;

private:
    QAction* addItem(QMenu* menu, const QString& title, const char* icon, void (MenuBarController::*action)());
    // Shows the shortcut's chord beside the item, when it has one.
    void showChord(QAction* item, GlobalShortcut shortcut) const;
    QString elapsedTitle() const;
    void openLink(const QUrl& url);

    AppState& state_;
    LaunchServices& services_;
    std::unique_ptr<platform::StatusItem> statusItem_;
    std::unique_ptr<SettingsWindowController> settings_;
    std::unique_ptr<LibraryWindowController> library_;
    QPointer<QAction> elapsedItem_;
    std::unique_ptr<QTimer> elapsedTicker_;
    std::unique_ptr<QTimer> recordingTicker_;
    std::unique_ptr<platform::GlobalKeyGrabber> keyGrabber_;
    std::unique_ptr<GlobalHotKeys> hotKeys_;
    // The Quit item's key, in every window of the application.
    std::unique_ptr<ApplicationShortcut> quitKey_;
    QPointer<QWidget> quitQuestion_;
};

}  // namespace corvella
