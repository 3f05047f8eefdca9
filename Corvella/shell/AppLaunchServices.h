#pragma once

#include "Corvella/shell/LaunchServices.h"
#include "TessalineUtils/QuitSequence.h"

#include <QPointer>
#include <memory>

namespace platform {
class SharedCalendarStore;
}

namespace corvella {

class ApplicationUpdates;
class SettingsWindow;
namespace gateway {
class RemoteGateway;
}

// What this build has of the later subsystems: the dictation road, the key grabs of the
// application-wide shortcuts, the dictation's launch chores, the meeting recorder and the file queue.
class AppLaunchServices final : public LaunchServices {
public:
    AppLaunchServices();
    ~AppLaunchServices() override;
    AppStateServices stateServices() override;
    int runLanguageBackfill() override;
    std::unique_ptr<platform::GlobalKeyGrabber> makeKeyGrabber() override;
    std::unique_ptr<DictationControlling> makeDictationController(AppState& state) override;
    void restoreDuckedOutput() override;
    void adoptLeftoverDictations() override;
    void warmPostProcessing() override;
    bool isAccessibilityTrusted() override;
    std::unique_ptr<SettingsWindowController> makeSettingsWindow(AppState& state) override;
    void startFollowUpAudioRepair() override;
    void syncPassageIndex() override;
    NoteSearchController* noteSearch() override;
    void restoreKeptTyping() override;
    int trashTaskOnlyNotes() override;
    int sweepArchivedNotes() override;
    void createMeetingServices(AppState& state) override;
    MeetingRecorder* meetingRecorder() override;
    BriefDirector* briefDirector() override;
    TranscriptionQueue* transcriptionQueue() override;
    bool typingAtRisk() override;
    std::unique_ptr<LibraryWindowController> makeLibraryWindow(AppState& state) override;
    void openNotesLibrary() override;
    void openTasksLibrary() override;
    void installBrowserManifests(const QString& executablePath, const QString& dataFolder) override;
    void enrichPendingLinks() override;
    CallDetector* callDetector() override;
    std::unique_ptr<CallPromptController> makeCallPromptController() override;
    std::unique_ptr<CaptureController> makeCaptureController(AppState& state) override;
    void presentOnboarding(AppState& state, DictationControlling* dictation, bool closable,
                           std::function<void()> finish) override;
    Updater* updater() override;
    void startDiagnosticsArchive() override;
    void startMetricReporter() override;
    void startMainThreadWatchdog() override;
    void scheduleUpdateChecks(AppState& state) override;
    void watchUpdateSwap(AppState& state) override;
    void startRemoteGatewayIfEnabled() override;

    static std::unique_ptr<LaunchServices> make() { return std::make_unique<AppLaunchServices>(); }

private:
    void installReaderServices(std::function<void(const QString&)> copyText);

    struct Meetings;
    std::unique_ptr<Meetings> meetings_;
    struct Server;
    std::unique_ptr<Server> server_;
    // The server client, started on first use (the meeting services ask before dictation does).
    Server& server();
    // What work that needs the server says when this copy has none; empty while it has one.
    QString noServer();
    struct Intelligence;
    std::unique_ptr<Intelligence> intelligence_;
    void makeNoteIntelligence();
    // `maySend`: whether automatic requests about notes may be sent at all.
    void makeIdeaFinder(std::function<bool()> maySend);
    struct Search;
    std::unique_ptr<Search> search_;
    // The desktop's calendars, one store for the tasks and the calls side; it outlives both.
    std::unique_ptr<platform::SharedCalendarStore> calendar_;
    // Closed at quit while the event loop runs: closing the desktop's store runs the loop's sources.
    tessaline::QuitSequence::Registration calendarQuit_;
    platform::SharedCalendarStore& desktopCalendar();
    struct Tasks;
    std::unique_ptr<Tasks> tasks_;
    struct Calls;
    std::unique_ptr<Calls> calls_;
    void makeCallServices();
    struct Preview;
    std::unique_ptr<Preview> preview_;
    // Made on first use; stays empty when updates are not configured.
    std::unique_ptr<ApplicationUpdates> updates_;
    bool updatesLookedUp_ = false;
    std::unique_ptr<gateway::RemoteGateway> gateway_;
    // The settings window's panes, shown inside the library window, act through its environment.
    QPointer<SettingsWindow> settingsWindow_;
};

}  // namespace corvella
