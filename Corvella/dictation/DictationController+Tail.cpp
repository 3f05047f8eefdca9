#include "Corvella/capture/AudioDucker.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "TessalineDictation/Tail/DictationTail.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineTranscription/ASR/DictationStretches.h"

namespace corvella {

void DictationController::startStretching() {
    for (auto it = stretching_.begin(); it != stretching_.end();) {
        if (it->first < sessionNumber_) {
            it->second.session->cancel();
            it = stretching_.erase(it);
        } else {
            ++it;
        }
    }
    const LocaleLanguage language = currentLanguage();
    auto match = router_->stretchingEngine(language);
    if (!match) return;
    VoiceRecorder* recorder = recorder_.get();
    tessaline::StretchSource source{
        [recorder] { return std::int64_t(recorder->sampleBuffer.count()); },
        [recorder](std::int64_t from, std::int64_t to) { return recorder->sampleBuffer.samples(from, to); },
    };
    auto engine = match->engine;
    const LocaleLanguage matched = match->language;
    auto stretches = std::make_shared<tessaline::DictationStretches>(
        source, tessaline::DictationStretches::Configuration::dictation(),
        [engine, matched](const std::vector<float>& samples) -> QCoro::Task<QString> {
            auto decoding = engine->transcribeStretch(samples, matched);
            co_return co_await std::move(decoding);
        },
        clock_);
    stretches->start();
    stretching_[sessionNumber_] = Stretching{std::move(stretches), language};
}

void DictationController::removeStretching(std::uint64_t s, bool cancel) {
    auto it = stretching_.find(s);
    if (it == stretching_.end()) return;
    if (cancel) it->second.session->cancel();
    stretching_.erase(it);
}

std::vector<float> DictationController::stopRecorderAfterTail() {
    if (auto it = stretching_.find(sessionNumber_); it != stretching_.end()) it->second.session->stopListening();
    auto samples = recorder_->stopRecording(true);
    ducker_->restore();
    return samples;
}

void DictationController::cutTail() {
    if (!recorder_->isRecording()) return;
    tail_.cancel();
    tailSamples_ = CutRecording{sessionNumber_, stopRecorderAfterTail()};
    qCInfo(lcDictationController) << "tail cut short by the next dictation";
}

void DictationController::startTail(std::uint64_t s) {
    if (tailSamples_ && tailSamples_->sessionNumber == s) return;
    const auto releasedAt = clock_.continuous();
    const auto samplesAtRelease = std::int64_t(recorder_->sampleBuffer.count());
    VoiceRecorder* recorder = recorder_.get();
    tessaline::Clock* clock = &clock_;
    tail_ = MainTask::start(
        [recorder, clock, releasedAt, samplesAtRelease](tessaline::CancellationToken token) -> QCoro::Task<> {
            auto& signposter = tessaline::dictationSignposter();
            const auto interval = signposter.beginInterval("Tail");
            auto waiting = tessaline::DictationTail::wait(*recorder, releasedAt, samplesAtRelease, token, *clock);
            const auto end = co_await std::move(waiting);
            signposter.endInterval("Tail", interval);
            qCInfo(lcDictationController).noquote()
                << "tail" << tessaline::formatLogDuration(clock->continuous() - releasedAt) << tessaline::toString(end);
        });
}

QCoro::Task<std::vector<float>> DictationController::collectTailSamples(std::uint64_t s) {
    // The controller can be destroyed while it waits (quitting mid-dictation).
    QPointer<DictationController> self(this);
    if (tail_.isValid()) {
        const MainTask waitingFor = tail_;
        auto ending = waitingFor.finished();
        co_await std::move(ending);
        if (!self) co_return std::vector<float>{};
        tail_ = MainTask();
    }
    if (tailSamples_) {
        CutRecording cut = std::move(*tailSamples_);
        tailSamples_.reset();
        if (cut.sessionNumber == s) co_return std::move(cut.samples);
        qCCritical(lcDictationController, "discarding audio cut from dictation %llu, reached by %llu",
                   static_cast<unsigned long long>(cut.sessionNumber), static_cast<unsigned long long>(s));
    }
    auto stopping = stopRecorderAfterStart(s);
    co_return co_await std::move(stopping);
}

QCoro::Task<std::vector<float>> DictationController::stopRecorderAfterStart(std::uint64_t s) {
    if (s != sessionNumber_) co_return std::vector<float>{};
    QPointer<DictationController> self(this);
    if (recorderStart_.isValid()) {
        const MainTask starting = recorderStart_;
        auto ending = starting.finished();
        co_await std::move(ending);
    }
    if (!self || s != sessionNumber_) co_return std::vector<float>{};
    recorderStart_ = MainTask();
    co_return stopRecorderAfterTail();
}

}  // namespace corvella
