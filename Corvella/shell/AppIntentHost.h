#pragma once

#include "Corvella/intents/AppIntents.h"

namespace platform {
class SessionMonitor;
}

namespace corvella {

// The running application as the desktop's actions reach it: the delegate of this process (absent while
// launching and in browser-bridge mode), the shared meeting recorder and libraries, the login session.
class AppIntentHost final : public IntentHost {
public:
    explicit AppIntentHost(const platform::SessionMonitor* session) : session_(session) {}

    bool hasDelegate() const override;
    DictationControlling* dictation() const override;
    MeetingRecorder* meetingRecorder() const override;
    QCoro::Task<> startRecording() override;
    std::function<void(std::optional<QUuid>)> presentLibrary() const override;
    NotesLibrary& notesLibrary() override;
    TasksLibrary& tasksLibrary() override;
    bool isSessionLocked() const override;
    tessaline::Clock& clock() const override;

private:
    const platform::SessionMonitor* session_;
};

}  // namespace corvella
