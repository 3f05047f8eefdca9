#include "Corvella/capture/VoiceRecorder.h"

#include "Corvella/capture/CaptureSessionBackend.h"
#include "TessalineUtils/Logging.h"
#include "platform/audio/AudioSystem.h"
#include "platform/hardware/Hardware.h"

#include <QPointer>

CORVELLA_LOG(lcVoiceRecorder, "VoiceRecorder")

namespace corvella {

QCoro::Task<std::int64_t> DictationCaptures::writtenFrames() const {
    std::int64_t total = 0;
    for (const auto& spooler : spoolers) total += co_await spooler->framesWritten();
    co_return total;
}

QCoro::Task<std::vector<float>> DictationCaptures::readBack() const {
    if (spoolers.empty()) throw SpoolFileError::noSuchFile();
    co_return co_await spoolers.back()->readBack();
}

void DictationCaptures::keepSpools() const {
    for (const auto& spooler : spoolers) spooler->keep();
}

void DictationCaptures::discardSpools() const {
    for (const auto& spooler : spoolers) spooler->discard();
}

VoiceRecorder::Environment VoiceRecorder::Environment::live() {
    Environment env;
    env.audioSystem = platform::audio::AudioSystem::live();
    env.hardware = &platform::hardware::Hardware::live();
    env.clock = &tessaline::Clock::system();
    env.ranking = [] { return RankedInputDevice::load(); };
    return env;
}

VoiceRecorder::VoiceRecorder(Environment environment, QObject* parent)
    : QObject(parent),
      audioLevelStore(*environment.clock),
      inputFallback(environment.ranking),
      env_(std::move(environment)) {}

VoiceRecorder::~VoiceRecorder() {
    // The spooler reads the sample buffer, which dies with us: finish from a copy and wait. A recording
    // cut by the quit in which nothing was heard is no memo: it goes now, as the launch's adoption would
    // have it go.
    if (spooler_) {
        spooler_->finish(sampleBuffer.snapshot());
        spooler_->discardIfNothingHeard();
        spooler_->waitForIdle();
    }
    engineSession_.reset();
}

void VoiceRecorder::setIsRecording(bool value) {
    if (isRecording_ == value) return;
    isRecording_ = value;
    emit isRecordingChanged();
}

std::optional<QString> VoiceRecorder::chooseDevice() {
    // Battery first, then the built-in display, then the screen count.
    const bool lidClosed = env_.hardware && isClamshellMode(*env_.hardware);
    return inputFallback.pickInput(*chooserClient_, lidClosed);
}

std::vector<MicrophoneInput> VoiceRecorder::connectedInputs() {
    engineSession();
    return MicrophoneInput::connected(*chooserClient_);
}

AudioEngineSession& VoiceRecorder::engineSession() {
    if (engineSession_) return *engineSession_;
    chooserClient_ = std::make_shared<LiveAudioDeviceClient>(env_.audioSystem);
    QPointer<VoiceRecorder> self(this);
    RoutedCaptureBackend::Resolver resolver = [self, this]() -> std::optional<QString> {
        // Runs on the capture-start thread too; the recorder outlives its session.
        return chooseDevice();
    };
    std::shared_ptr<AudioCaptureBackend> backend;
    if (env_.makeBackend) {
        backend = env_.makeBackend(resolver);
    } else {
        auto system = env_.audioSystem;
        auto* clock = env_.clock;
        backend = std::make_shared<RoutedCaptureBackend>(
            resolver,
            [system, clock](const QString& uid) -> std::unique_ptr<AudioCaptureBackend> {
                return std::make_unique<CaptureSessionCaptureBackend>(uid, system, *clock);
            },
            std::make_shared<AudioEngineCaptureBackend>(system, *clock));
    }
    AudioEngineSession::Callbacks callbacks;
    callbacks.isCaptureActive = [self] { return self && self->isRecording_; };
    callbacks.onRestartingChanged = [self](bool flag) {
        if (!self) return;
        if (self->isRestartingEngine_ != flag) {
            self->isRestartingEngine_ = flag;
            emit self->isRestartingEngineChanged();
        }
        if (flag) self->engineRestarts_ += 1;
    };
    callbacks.onCaptureInterrupted = [self] {
        if (!self) return;
        self->setIsRecording(false);
        self->finishSpoolerAndKeep();
        if (self->onRecordingInterrupted) self->onRecordingInterrupted();
    };
    engineSession_ =
        std::make_unique<AudioEngineSession>(std::move(backend), env_.timing, targetSampleRate, sampleBuffer,
                                             audioLevelStore, audioBandsStore, std::move(callbacks), *env_.clock);
    return *engineSession_;
}

QCoro::Task<> VoiceRecorder::startRecording(FirstBufferAction onFirstBuffer) {
    if (isRecording_) co_return;
    auto& session = engineSession();
    if (session.resumeKeptCapture(onFirstBuffer)) {
        setIsRecording(true);
        beginSpooling();
        co_return;
    }
    QPointer<VoiceRecorder> self(this);
    co_await session.start(std::move(onFirstBuffer));
    if (!self) co_return;
    setIsRecording(true);
    beginSpooling();
}

void VoiceRecorder::beginSpooling() {
    if (!spoolsToDisk) return;
    // A spooler left from an earlier recording stays on disk as a leftover.
    finishSpoolerAndKeep();
    spooler_ = std::make_shared<DictationSpooler>(sampleBuffer);
    spooler_->open();
}

void VoiceRecorder::finishSpoolerAndKeep() {
    if (!spooler_) return;
    // A copy taken now: the buffer is emptied before the spool thread gets to read it.
    spooler_->finish(sampleBuffer.snapshot());
    spooler_->keep();
    spooler_.reset();
}

std::vector<float> VoiceRecorder::stopRecording(bool keepEngineAlive) {
    if (!isRecording_) return {};
    engineSession().suspendDelivery();
    setIsRecording(false);
    // Taken, not copied: a 20-minute recording is 77 MB. The spool's periodic copy stops first, so
    // that it cannot take the emptied buffer for a new recording.
    if (spooler_) spooler_->stopCopying();
    auto samples = sampleBuffer.take();
    if (spooler_) {
        spooler_->finish(samples);
        finishedSpools_.push_back(std::move(spooler_));
        spooler_.reset();
    }
    audioLevelStore.reset();
    audioBandsStore.clear();
    engineSession().recordingEnded(keepEngineAlive);
    return samples;
}

void VoiceRecorder::abandonRecording() {
    if (isRecording_) {
        engineSession().suspendDelivery();
        setIsRecording(false);
        finishSpoolerAndKeep();
    }
    sampleBuffer.removeAll();
    audioLevelStore.reset();
    audioBandsStore.clear();
    if (auto capture = engineSession().detachCapture()) capture->stop();
}

DictationCaptures VoiceRecorder::takeFinishedSpools() {
    DictationCaptures captures{std::move(finishedSpools_)};
    finishedSpools_.clear();
    return captures;
}

}  // namespace corvella

#include "moc_VoiceRecorder.cpp"
