#pragma once

#include "Corvella/shell/ShellSeams.h"
#include "Corvella/updates/CorvellaUpdater.h"
#include "TessalineUpdateUI/UpdatePanelModel.h"

#include <memory>

namespace tessaline {
class UpdatePanelWindowController;
}

namespace corvella {

class AppState;

// The quiet-moment rule: no dictation, no meeting recording (a recorder not made yet counts as
// one), no file transcription, and no visible window of ours.
bool nothingInFlight(const AppState& state, MeetingRecorder* recorder, TranscriptionQueue* queue);

// The updater as this program runs it: the release feed and signing key from the deployment
// configuration, PackageKit for installing, the update panel. None when updates are not configured.
class ApplicationUpdates {
public:
    static std::unique_ptr<ApplicationUpdates> makeIfConfigured();
    ~ApplicationUpdates();

    CorvellaUpdater& updater() { return *updater_; }
    // The panel's window controller, made on first use with the application's texts.
    tessaline::UpdatePanelWindowController& panel();

private:
    explicit ApplicationUpdates(CorvellaUpdater::Settings settings);
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<CorvellaUpdater> updater_;
    std::unique_ptr<tessaline::UpdatePanelWindowController> panel_;
};

// The panel's texts for this application: the install button names the browser when it cannot
// install updates itself.
tessaline::UpdatePanelCopy applicationPanelCopy(bool canInstallItself);

}  // namespace corvella
