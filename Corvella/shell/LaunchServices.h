#pragma once

#include "Corvella/shell/ShellSeams.h"
#include "platform/keys/GlobalKeyGrabber.h"

#include <QString>
#include <functional>
#include <memory>

namespace corvella {

class AppState;
struct AppStateServices;

// The services of later subsystems that the launch order brings up, one hook per step.
// The defaults stand for "not built yet": nothing happens and nothing is there.
class LaunchServices {
public:
    virtual ~LaunchServices() = default;

    // What the application state sets up when it is made: the shell's own services by default.
    virtual AppStateServices stateServices();
    virtual Updater* updater() { return nullptr; }
    virtual void startDiagnosticsArchive() {}
    virtual void startMetricReporter() {}
    virtual void startMainThreadWatchdog();
    virtual void installBrowserManifests(const QString& executablePath, const QString& dataFolder) {
        (void)executablePath, (void)dataFolder;
    }
    virtual void startRemoteGatewayIfEnabled() {}
    virtual void openNotesLibrary() {}
    virtual void openTasksLibrary() {}
    // Typing a sudden end left in drafts, put back into its notes once they are read (it logs how many).
    virtual void restoreKeptTyping() {}
    virtual int trashTaskOnlyNotes() { return 0; }
    virtual int sweepArchivedNotes() { return 0; }
    virtual int runLanguageBackfill() { return 0; }
    virtual void startFollowUpAudioRepair() {}
    virtual void enrichPendingLinks() {}
    // Meeting recorder, brief director, note titler, ideas library and idea finder.
    virtual void createMeetingServices(AppState& state) { (void)state; }
    virtual MeetingRecorder* meetingRecorder() { return nullptr; }
    virtual CallDetector* callDetector() { return nullptr; }
    virtual BriefDirector* briefDirector() { return nullptr; }
    virtual void syncPassageIndex() {}

    virtual std::unique_ptr<SettingsWindowController> makeSettingsWindow(AppState& state) {
        (void)state;
        return nullptr;
    }
    virtual std::unique_ptr<LibraryWindowController> makeLibraryWindow(AppState& state) {
        (void)state;
        return nullptr;
    }
    virtual std::unique_ptr<DictationControlling> makeDictationController(AppState& state) {
        (void)state;
        return nullptr;
    }
    // After the dictation controller exists: put back output an earlier run left ducked, turn the
    // dictation audio an earlier run left behind into notes, and warm the text clean-up off the
    // main thread so that the first dictation does not pay for it.
    virtual void restoreDuckedOutput() {}
    virtual void adoptLeftoverDictations() {}
    // Turns the dictation audio left on disk into memo notes now: through the meeting recorder when
    // there is one, which finishes (transcribes) them with what else was left.
    void fileLeftoverDictations();
    virtual void warmPostProcessing() {}
    virtual std::unique_ptr<CaptureController> makeCaptureController(AppState& state) {
        (void)state;
        return nullptr;
    }
    virtual std::unique_ptr<CallPromptController> makeCallPromptController() { return nullptr; }
    virtual TranscriptionQueue* transcriptionQueue() { return nullptr; }
    // Whether a quit now would lose typing: it is neither in its note nor in a draft on disk.
    virtual bool typingAtRisk() { return false; }
    virtual NoteSearchController* noteSearch() { return nullptr; }
    // The desktop's key grabs for the application-wide shortcuts; none leaves them unregistered.
    virtual std::unique_ptr<platform::GlobalKeyGrabber> makeKeyGrabber() { return nullptr; }

    virtual void scheduleUpdateChecks(AppState& state) { (void)state; }
    virtual void watchUpdateSwap(AppState& state) { (void)state; }
    // Shows onboarding; `finish` runs once the user completes it.
    virtual void presentOnboarding(AppState& state, DictationControlling* dictation, bool closable,
                                   std::function<void()> finish) {
        (void)state, (void)dictation, (void)closable, (void)finish;
    }

    // Whether the process may watch and synthesise keys (the input-access layer decides).
    virtual bool isAccessibilityTrusted() { return true; }
    // Calls `onChange` whenever the trust may have changed; the default source never does.
    virtual void observeAccessibilityChanges(std::function<void()> onChange) { (void)onChange; }
};

}  // namespace corvella
