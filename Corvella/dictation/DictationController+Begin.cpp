#include "Corvella/capture/AudioDucker.h"
#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/engines/LivePreview.h"
#include "Corvella/indicator/IndicatorModel.h"
#include "TessalineErrors/LogFormats.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"

namespace corvella {

using namespace std::chrono_literals;
using tessaline::SettingsKey;

QString describe(const std::exception& e) {
    if (auto* error = dynamic_cast<const tessaline::Error*>(&e)) return error->message();
    return QString::fromUtf8(e.what());
}

void DictationController::begin() {
    cutTail();
    sessionNumber_ += 1;
    sessionHoldsMicrophone_ = true;
    recorder_->inputFallback.reset();
    startStretching();
    clearLearned();
    clearNotice();
    sessionStartedAt_ = clock_.monotonic();
    restartsAtSessionStart_ = recorder_->engineRestarts();
    fallbacksThisSession_ = 0;
    indicator_->setArmed(std::nullopt);
    indicator_->setPreview(QString());
    indicator_->setCapturing(false);
    setSessionState(SessionState::recording);

    // The recorder's start is requested before the indicator shows and before audio is ducked.
    const auto requestedAt = clock_.monotonic();
    QPointer<DictationController> self(this);
    recorderStart_ = MainTask::start([self, requestedAt](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!self) co_return;
        auto onLive = [self, requestedAt] {
            // The capture thread reports it; the indicator is the main thread's.
            QMetaObject::invokeMethod(
                self.data(),
                [self, requestedAt] {
                    if (self) self->noteCaptureLive(self->clock_.monotonic() - requestedAt);
                },
                Qt::QueuedConnection);
        };
        try {
            auto starting = self->startRecorderWithRetry(onLive);
            co_await std::move(starting);
        } catch (const std::exception& e) {
            if (!self) co_return;
            qCCritical(lcDictationController).noquote() << "recording failed to start:" << describe(e);
            const bool granted = !self->services_.microphoneGranted || self->services_.microphoneGranted();
            if (granted) {
                self->state_.noteTranscriptionFailure(e);
                self->recordingFailure_ = self->state_.lastError();
                // Said in the menu until a microphone is back, not until the next dictation.
                if (self->recordingFailure_) self->noteMicrophoneFailure(*self->recordingFailure_);
            } else
                self->state_.setPermissionState(PermissionState::microphoneMissing);
            self->cancel();
            // The plate says why nothing will be heard, as the menu does.
            if (granted && self->recordingFailure_)
                self->showNotice({QStringLiteral("exclamationmark.triangle.fill"), *self->recordingFailure_, std::nullopt},
                                 6s);
            co_return;
        }
        if (!self) co_return;
        // A failure to record that the menu still shows is over once a recording starts.
        if (self->recordingFailure_ && self->state_.lastError() == self->recordingFailure_)
            self->state_.setLastError(std::nullopt);
        self->recordingFailure_.reset();
        self->clearMicrophoneFailure();
        if (self->state_.permissionState() == PermissionState::microphoneMissing &&
            (!self->services_.microphoneGranted || self->services_.microphoneGranted()))
            self->state_.setPermissionState(PermissionState::ready);
        self->startLivePreview();
    });

    if (!transcriptSink) showIndicatorAtCaret();
    ducker_->duck();
    // The models load as soon as a dictation is asked for, whatever the launch holds warm-ups for.
    const LocaleLanguage language = currentLanguage();
    MainTask::start([self, language](tessaline::CancellationToken) -> QCoro::Task<> {
        if (!self) co_return;
        auto warming = self->router_->prewarmNow(language);
        co_await std::move(warming);
    });
    startMicrophoneWatch(sessionNumber_);
    startCapWatch(sessionNumber_);
}

void DictationController::showIndicatorAtCaret() {
    indicator_->ensurePanel();
    indicator_->setLayout(IndicatorLayout::compact);
    indicator_->setIgnoresMouseEvents(true);
    indicator_->resetPointer();
    indicator_->reposition(indicator_->lastCaret(), false);
    const auto caret = services_.caretBounds ? services_.caretBounds() : std::nullopt;
    indicator_->setLastCaret(caret);
    indicator_->reposition(caret, false);
    indicator_->orderFront();
    startCaretFollow();
}

QCoro::Task<> DictationController::startRecorderWithRetry(FirstBufferAction onLive) {
    try {
        auto starting = recorder_->startRecording(onLive);
        co_await std::move(starting);
        co_return;
    } catch (const std::exception& e) {
        qCInfo(lcDictationController).noquote() << "recording failed to start; asking again:" << describe(e);
    }
    try {
        auto pause = clock_.sleep(300ms);
        co_await std::move(pause);
    } catch (const tessaline::CancellationError&) {
    }
    auto again = recorder_->startRecording(onLive);
    co_await std::move(again);
}

void DictationController::noteCaptureLive(tessaline::Duration elapsed) {
    indicator_->setCapturing(true);
    qCInfo(lcDictationController).noquote() << "capture live after" << tessaline::formatLogDuration(elapsed);
}

void DictationController::startLivePreview() {
    if (!prefs_.boolValue(tessaline::SettingsKeys::rawValue(SettingsKey::livePreviewEnabled))) return;
    const LocaleLanguage language = currentLanguage();
    auto match = router_->previewingEngine(language);
    if (!match) {
        qCInfo(lcDictationController).noquote() << "no preview for" << language.minimalIdentifier();
        return;
    }
    VoiceRecorder* recorder = recorder_.get();
    QPointer<DictationController> self(this);
    livePreview_->start(
        match->engine, match->language,
        [recorder] { return recorder->isRecording() ? recorder->sampleBuffer.snapshot() : std::vector<float>{}; },
        [self](const QString& text) {
            if (!self) return;
            self->indicator_->setPreview(text);
            if (!self->indicator_->hasPanel()) return;
            self->indicator_->setLayout(IndicatorLayout::preview);
            self->indicator_->setIgnoresMouseEvents(true);
            self->indicator_->resetPointer();
            self->indicator_->reposition(self->indicator_->lastCaret(), false);
        });
}

QString DictationController::badgeLabel(const QString& languageCode) {
    return badgeCode(languageCode);
}

void DictationController::armBinding(const LetterBinding& binding) {
    switch (binding.kind) {
        case LetterBinding::Kind::language: {
            sessionLanguage_ = LocaleLanguage(binding.code);
            indicator_->setArmed(IndicatorArmed{IndicatorArmed::Kind::language, badgeLabel(binding.code), {}});
            indicator_->setPreview(QString());
            if (indicator_->hasPanel()) {
                indicator_->setLayout(IndicatorLayout::compact);
                indicator_->setIgnoresMouseEvents(true);
                indicator_->resetPointer();
                indicator_->reposition(indicator_->lastCaret(), false);
            }
            LivePreview* preview = livePreview_.get();
            QPointer<DictationController> self(this);
            MainTask::start([self, preview](tessaline::CancellationToken) -> QCoro::Task<> {
                if (!self) co_return;
                auto stopping = preview->stop();
                co_await std::move(stopping);
            });
            qCInfo(lcDictationController).noquote() << "dictation language armed:" << binding.code;
            return;
        }
        case LetterBinding::Kind::translation:
            indicator_->setArmed(IndicatorArmed{IndicatorArmed::Kind::translation, badgeLabel(binding.code), {}});
            qCInfo(lcDictationController).noquote() << "translation target armed:" << binding.code;
            return;
        case LetterBinding::Kind::preset: {
            const auto preset = services_.findPreset ? services_.findPreset(binding.id) : std::nullopt;
            if (!preset) {
                qCInfo(lcDictationController) << "armed preset is gone; ignoring";
                return;
            }
            indicator_->setArmed(IndicatorArmed{IndicatorArmed::Kind::preset, preset->name, preset->symbol});
            qCInfo(lcDictationController).noquote() << "preset armed:" << preset->name;
            return;
        }
    }
}

}  // namespace corvella
