#pragma once

#include "Corvella/quickcapture/CapturePanelModel.h"
#include "Corvella/quickcapture/ScreenshotCapture.h"
#include "Corvella/shell/ShellSeams.h"

#include <QObject>
#include <functional>
#include <memory>

class QKeyEvent;

namespace tessaline {
class Preferences;
}

namespace corvella {
class NotesLibrary;
}

namespace corvella::quickcapture {

class CaptureController;

// The window the panel's view lives in: the floating key panel, or a stand-in in tests.
class CapturePanelHost {
public:
    virtual ~CapturePanelHost() = default;
    virtual void present() = 0;
    virtual void close() = 0;
    virtual bool isVisible() const = 0;
};

// What the controller uses of the rest of the application. Any left empty is "not there".
struct CaptureControllerServices {
    std::function<NotesLibrary&()> library;
    CaptureVoiceRecorder* recorder = nullptr;
    // Audio and video files into the transcription queue.
    std::function<void(const QStringList&)> transcribe;
    // Link details for a just-made note.
    std::function<void(const QUuid&)> enrichLink;
    // Task reading of a just-saved note; `noteHasTasks` keeps a note from being read twice.
    std::function<bool(const QUuid&)> noteHasTasks;
    std::function<void(const Note&)> fileTasks;
    // The files the person chose, or none when they cancelled.
    std::function<std::optional<QStringList>()> chooseFiles;
    std::function<std::unique_ptr<CapturePanelHost>(CaptureController&)> makePanel;
    platform::screencapture::ScreenCaptureSystem* screens = nullptr;  // the live system when null
    tessaline::Preferences* preferences = nullptr;                    // the standard store when null
    tessaline::Clock* clock = nullptr;                                // the system clock when null
    QString temporaryFolder;  // screenshots and recordings; the private temporary folder when empty
};

// Owns the capture panel: shows it for a new capture or for adding to a note, carries out its
// actions and files the draft when it is saved.
class CaptureController final : public QObject, public corvella::CaptureController {
    Q_OBJECT
public:
    explicit CaptureController(CaptureControllerServices services, QObject* parent = nullptr);
    ~CaptureController() override;

    CapturePanelModel& model() { return *model_; }
    CapturePanelHost* panel() const { return panel_.get(); }

    // Entry points.
    void showCapture();
    void showAppending(const Note& note);
    // The global shortcut: closes a visible panel, else opens it.
    void toggleFromShortcut();

    // The shell's view.
    bool isRecording() const override { return model_->isRecording(); }
    void clearTarget() override { model_->setTarget(std::nullopt); }
    bool isPanelVisible() const override { return panel_ && panel_->isVisible(); }
    void show(bool keepDraft) override;

    // The panel's actions.
    Q_INVOKABLE void save();
    Q_INVOKABLE void addFiles();
    Q_INVOKABLE void takeScreenshot();
    Q_INVOKABLE void toggleScreenRecording();
    Q_INVOKABLE void toggleVoiceMemo();
    Q_INVOKABLE void closePanel() override;

    // Ctrl+O adds files, Ctrl+Return and Ctrl+keypad Enter save; anything else is not ours.
    bool handleKey(QKeyEvent* event);

    // How long the confirmation stays before the panel closes.
    static constexpr std::chrono::milliseconds savedCloseDelay{700};

private:
    NotesLibrary& library();
    void screenshotFinished(std::optional<QString> file);
    QCoro::Task<> startVoiceMemo();
    QCoro::Task<> finishVoiceMemo();
    QCoro::Task<> stopForeignRecording();
    void readTasks(const Note& note, const QString& text);
    void showSaved();

    CaptureControllerServices services_;
    tessaline::Clock& clock_;
    std::unique_ptr<CapturePanelModel> model_;
    std::unique_ptr<CapturePanelHost> panel_;
    std::unique_ptr<ScreenshotCapture> screenshot_;
    tessaline::TimerHandle savedClose_;  // the close a moment after a save
    bool draftSaved_ = false;            // the draft shown went into the library
};

}  // namespace corvella::quickcapture
