#include "Corvella/dictation/DictationController.h"

#include "Corvella/capture/AudioDucker.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/engines/AsrGate.h"
#include "Corvella/engines/LivePreview.h"
#include "Corvella/shell/AppState.h"
#include "TessalineErrors/Signposts.h"
#include "TessalineTranscription/ASR/DictationStretches.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/accessibility/Accessibility.h"

CORVELLA_LOG(lcDictationController, "DictationController")

namespace corvella {

using tessaline::SettingsKey;
namespace SettingsKeys = tessaline::SettingsKeys;

namespace {
// 0.3 s of silence after every recording: the recogniser needs room after the last word.
constexpr std::size_t trailingSilence = 4800;
}  // namespace

DictationController::DictationController(AppState& state, DictationServices services, QObject* parent)
    : QObject(parent),
      state_(state),
      services_(std::move(services)),
      clock_(*services_.clock),
      prefs_(*services_.prefs) {
    recorder_ = std::make_unique<VoiceRecorder>(services_.recorder);
    ducker_ = services_.makeDucker();
    indicator_ = services_.makeIndicator();
    indicator_->attachRecorder(recorder_.get());
    appliedPlacement_ = indicator_->placement(prefs_);
    livePreview_ = std::make_unique<LivePreview>(clock_);
    sessionStartedAt_ = clock_.monotonic();
    router_ = std::make_unique<EngineRouter>(services_.engines);

    QPointer<DictationController> self(this);
    session_ = std::make_unique<DictationSession>(
        [self](tessaline::SharedSamples samples, LocaleLanguage language) -> QCoro::Task<Transcript> {
            if (!self) throw TranscriptionEngineError::notPrepared();
            auto decoding = self->transcribe(std::move(samples), std::move(language));
            co_return co_await std::move(decoding);
        },
        services_.postProcess, services_.translate, services_.enhance);

    indicator_->dismissLearned = [self] {
        if (!self) return;
        self->clearLearned();
        self->hidePanel();
    };
    indicator_->undoLearned = [self] {
        if (self) self->undoLearnedCorrection();
    };
    indicator_->dismissNotice = [self] {
        if (self) self->dismissNotice();
    };

    recorder_->spoolsToDisk = true;
    recorder_->onRecordingInterrupted = [self] {
        if (self) self->handleRecordingInterrupted();
    };

    if (services_.attachToModelService)
        services_.attachToModelService([self] { return self && self->indicator_->state() != SessionState::idle; },
                                       [self] {
                                           if (!self) return;
                                           self->recorder_->engineSession().stop();
                                           self->recorder_->sampleBuffer.release();
                                       });

    // The indicator says so while a dictation waits for the speech model to come into memory.
    if (services_.watchModelLoading)
        services_.watchModelLoading(this, [self](bool loading) {
            if (self) self->indicator_->setModelLoading(loading);
        });

    placementObserver_ = connect(&prefs_, &tessaline::Preferences::changed, this, [this](const QString& key) {
        if (key == SettingsKeys::rawValue(SettingsKey::indicatorPlacement) ||
            key == SettingsKeys::rawValue(SettingsKey::indicatorPlacementExternal))
            refreshPlacement();
    });
}

DictationController::~DictationController() {
    // Learning stops its listening through the monitor, so it goes first.
    learning_.reset();
    disconnect(placementObserver_);
    if (monitor_) monitor_->stop();
    if (microphoneFailure_ && services_.deviceClient) services_.deviceClient->stopObservingDeviceList();
}

tessaline::SharedSamples DictationController::heldRecording(std::vector<float> samples) {
    // Stored with its silence after it, each decode pads it without a copy.
    return tessaline::SharedSamples::withZerosAfter(std::move(samples), trailingSilence);
}

QCoro::Task<Transcript> DictationController::transcribe(tessaline::SharedSamples samples, LocaleLanguage language) {
    AsrGate& gate = *services_.gate;
    auto acquiring = gate.acquire(AsrGate::Priority::interactive);
    co_await std::move(acquiring);
    auto& signposter = tessaline::dictationSignposter();
    const auto interval = signposter.beginInterval("decode");
    Transcript transcript;
    try {
        auto decoding = router_->transcribe(samples.paddedWithZeros(trailingSilence), std::move(language));
        transcript = co_await std::move(decoding);
    } catch (...) {
        signposter.endInterval("decode", interval);
        gate.release();
        throw;
    }
    signposter.endInterval("decode", interval);
    const auto decodedAt = clock_.continuous();
    gate.release();
    tessaline::logMainActorLateness("decoded", decodedAt, clock_);
    co_return transcript;
}

void DictationController::setSessionState(SessionState s) {
    state_.setSessionState(s);
    indicator_->setState(s);
}

LocaleLanguage DictationController::currentLanguage() const {
    if (sessionLanguage_) return *sessionLanguage_;
    return LocaleLanguage(state_.dictationLanguage());
}

int DictationController::toggleFromIntent() {
    if (!services_.accessibility->isTrusted()) return 3;
    switch (indicator_->state()) {
        case SessionState::transcribing:
        case SessionState::translating:
        case SessionState::enhancing:
            return 4;
        case SessionState::recording: {
            QPointer<DictationController> self(this);
            MainTask::start([self](tessaline::CancellationToken) -> QCoro::Task<> {
                if (!self) co_return;
                auto finishing = self->finish(std::nullopt);
                co_await std::move(finishing);
            });
            return 1;
        }
        case SessionState::idle:
            break;
    }
    state_.setEnhancementRequested(DictationNeighbours::shared().everyDictationRewritten());
    sessionLanguage_.reset();
    begin();
    return 0;
}

QString DictationController::dictationKeySharing() const {
    switch (monitor_ ? monitor_->dictationKeySharing() : KeySharing::none) {
        case KeySharing::none:
            return {};
        case KeySharing::someModifiers:
            return QStringLiteral("some");
        case KeySharing::anyModifiers:
            return QStringLiteral("all");
    }
    return {};
}

void DictationController::setMonitorRunning(bool running) {
    if (!monitor_) return;
    if (running)
        monitor_->start();
    else
        monitor_->stop();
}

void DictationController::announce(const QString& message, bool urgent, bool personal) {
    if (services_.announce) services_.announce(message, urgent, personal);
}

void DictationController::hidePanel() {
    if (!indicator_->hasPanel()) return;
    indicator_->resetPointer();
    indicator_->setIgnoresMouseEvents(true);
    indicator_->orderOut();
}

}  // namespace corvella

#include "moc_DictationController.cpp"
