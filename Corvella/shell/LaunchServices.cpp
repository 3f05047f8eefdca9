#include "Corvella/shell/LaunchServices.h"

#include "Corvella/diagnostics/MainThreadWatchdog.h"
#include "Corvella/server/DictationLanguages.h"
#include "Corvella/shell/AppState.h"
#include "Corvella/shell/CorvellaModelDownloads.h"

namespace corvella {

AppStateServices LaunchServices::stateServices() {
    return {.loadDictationLanguageCodes = [] { return DictationLanguages::loadCodes(); },
            .saveDictationLanguages = [](const QStringList& codes) { DictationLanguages::save(codes); },
            .installTranscriptionEnvironment = &CorvellaModelDownloads::installTranscriptionEnvironment};
}

void LaunchServices::startMainThreadWatchdog() {
    MainThreadWatchdog::shared().start();
}

void LaunchServices::fileLeftoverDictations() {
    if (MeetingRecorder* recorder = meetingRecorder())
        recorder->finishLeftoverRecordings();
    else
        adoptLeftoverDictations();
}

}  // namespace corvella
