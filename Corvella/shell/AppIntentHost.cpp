#include "Corvella/shell/AppIntentHost.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/shell/AppDelegate.h"
#include "Corvella/tasks/TasksLibrary.h"
#include "TessalineUtils/Clock.h"
#include "platform/session/SessionMonitor.h"

#include <QPointer>

namespace corvella {

bool AppIntentHost::hasDelegate() const {
    return AppDelegate::current() != nullptr;
}

DictationControlling* AppIntentHost::dictation() const {
    AppDelegate* delegate = AppDelegate::current();
    return delegate ? delegate->dictation() : nullptr;
}

MeetingRecorder* AppIntentHost::meetingRecorder() const {
    return meetings::MeetingRecorder::shared();
}

QCoro::Task<> AppIntentHost::startRecording() {
    QPointer<meetings::MeetingRecorder> recorder(meetings::MeetingRecorder::shared());
    if (!recorder) co_return;
    auto starting = recorder->start(meetings::MeetingRecorder::StartOptions{});
    co_await std::move(starting);
}

std::function<void(std::optional<QUuid>)> AppIntentHost::presentLibrary() const {
    if (AppDelegate* delegate = AppDelegate::current()) return delegate->state().presentLibrary;
    return {};
}

NotesLibrary& AppIntentHost::notesLibrary() {
    return NotesLibrary::shared();
}

TasksLibrary& AppIntentHost::tasksLibrary() {
    return TasksLibrary::shared();
}

bool AppIntentHost::isSessionLocked() const {
    return session_ && session_->isLocked();
}

tessaline::Clock& AppIntentHost::clock() const {
    return tessaline::Clock::system();
}

}  // namespace corvella
