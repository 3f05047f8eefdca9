#include "Corvella/window/LibraryRecorder.h"

#include "Corvella/meetings/MeetingRecorder.h"
#include "TessalineErrors/LogFormats.h"

#include <QCoreApplication>

namespace corvella {

LibraryRecorder::LibraryRecorder(meetings::MeetingRecorder* recorder, QObject* parent)
    : QObject(parent), recorder_(recorder) {
    if (!recorder) return;
    lastPhase_ = phase();
    connect(recorder, &meetings::MeetingRecorder::changed, this, [this] {
        const int now = phase();
        const bool putAway = lastPhase_ == int(corvella::MeetingRecorder::Phase::finishing) && now == 0;
        lastPhase_ = now;
        emit changed();
        if (putAway && recorder_ && recorder_->noteID()) emit finished(*recorder_->noteID());
        const int awaiting = recorder_ ? int(recorder_->awaitingTranscript().size()) : 0;
        if (awaiting != awaitingCount_) {
            awaitingCount_ = awaiting;
            emit awaitingTranscriptChanged();
        }
    });
}

int LibraryRecorder::phase() const {
    return recorder_ ? int(recorder_->phase()) : 0;
}

QString LibraryRecorder::clockText() const {
    return tessaline::formatClockDuration(recorder_ ? recorder_->elapsed() : 0);
}

QString LibraryRecorder::statusWordFor(int phase) {
    using Phase = corvella::MeetingRecorder::Phase;
    switch (Phase(phase)) {
        case Phase::starting:
            return QCoreApplication::translate("RecordingStrip", "Getting ready");
        case Phase::finishing:
            return QCoreApplication::translate("RecordingStrip", "Writing it down");
        default:
            return QCoreApplication::translate("RecordingStrip", "Recording");
    }
}

QString LibraryRecorder::liveTranscript() const {
    return recorder_ ? recorder_->liveTranscript() : QString();
}
bool LibraryRecorder::isPausedForCall() const {
    return recorder_ && recorder_->isPausedForCall();
}
int LibraryRecorder::participantCount() const {
    return recorder_ ? recorder_->participantCount() : 0;
}
bool LibraryRecorder::isListening() const {
    return !recorder_ || !isActive() || recorder_->isListening();
}
QString LibraryRecorder::message() const {
    return recorder_ ? recorder_->message().value_or(QString()) : QString();
}
bool LibraryRecorder::isNearingLimit() const {
    return recorder_ && recorder_->isNearingLimit();
}
bool LibraryRecorder::isAwaitingTranscript(const QUuid& id) const {
    return recorder_ && recorder_->awaitingTranscript().contains(id);
}

void LibraryRecorder::start() {
    if (recorder_ && !isActive()) recorder_->startByHand();
}
void LibraryRecorder::stop() {
    if (recorder_ && isActive()) recorder_->stop([](std::optional<QUuid>) {});
}
void LibraryRecorder::pause() {
    if (recorder_ && phase() == int(corvella::MeetingRecorder::Phase::recording)) recorder_->pause();
}
void LibraryRecorder::resume() {
    if (recorder_ && phase() == int(corvella::MeetingRecorder::Phase::paused)) recorder_->resume();
}
void LibraryRecorder::dismissMessage() {
    if (recorder_) recorder_->dismissMessage();
}
void LibraryRecorder::discard() {
    if (recorder_ && phase() != int(corvella::MeetingRecorder::Phase::finishing)) recorder_->discard();
}

}  // namespace corvella

#include "moc_LibraryRecorder.cpp"
