#include "Corvella/meetings/TranscriptRetryCard.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/meetings/MeetingRecorder.h"
#include "Corvella/meetings/MeetingRecovery.h"
#include "TessalineTranscription/ASR/TranscriptionError.h"
#include "TessalineUtils/Preferences.h"

namespace corvella {

TranscriptRetryCard::TranscriptRetryCard(Note note, meetings::MeetingRecorder* recorder, ModelMissing modelMissing,
                                         QObject* parent)
    : QObject(parent), note_(std::move(note)), recorder_(recorder), modelMissing_(std::move(modelMissing)) {}

bool TranscriptRetryCard::applies(const Note& note, const NotesLibrary& library,
                                  const meetings::MeetingRecorder* recorder) {
    if (!note.transcript.isEmpty()) return false;
    if (!library.recordingURL(note)) return false;
    return !recorder || recorder->noteID() != note.id;
}

bool TranscriptRetryCard::available() const {
    return !recorder_.isNull();
}

void TranscriptRetryCard::transcribeAgain() {
    if (!recorder_) return;
    auto run = [](QPointer<TranscriptRetryCard> self, Note note, MeetingEnvironment env) -> QCoro::Task<> {
        auto retranscribing = MeetingRecovery::retranscribe(note, env);
        const bool transcribed = co_await std::move(retranscribing);
        if (!self) co_return;
        // No words from a missing model says nothing about the recording: name the real cause.
        self->missingModelText_.clear();
        const LocaleLanguage language = MeetingRecovery::retranscriptionLanguage(note, env.prefs());
        if (!transcribed && self->modelMissing_ && self->modelMissing_(language))
            self->missingModelText_ = tessaline::TranscriptionError::modelNotReady().message();
        emit self->finished(transcribed);
    };
    auto running = run(this, note_, recorder_->environment());
    Q_UNUSED(running);
}

}  // namespace corvella

#include "moc_TranscriptRetryCard.cpp"
