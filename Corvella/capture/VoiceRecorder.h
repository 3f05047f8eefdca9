#pragma once

#include "Corvella/capture/AudioEngineSession.h"
#include "Corvella/capture/DictationSpooler.h"
#include "Corvella/capture/MicrophoneFallback.h"
#include "Corvella/capture/ThreadSafeAudioStores.h"
#include "TessalineDictation/Tail/DictationTail.h"

#include <QObject>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace platform::audio {
class AudioSystem;
}
namespace platform::hardware {
class Hardware;
}

namespace corvella {

// The spool files of one dictation.
struct DictationCaptures {
    std::vector<std::shared_ptr<DictationSpooler>> spoolers;

    QCoro::Task<std::int64_t> writtenFrames() const;
    // The last spool's samples; throws SpoolFileError (no spool, unreadable, empty).
    QCoro::Task<std::vector<float>> readBack() const;
    // Leaves the files for adoption as notes.
    void keepSpools() const;
    void discardSpools() const;
};

// The one object through which dictation records the microphone. Main thread.
class VoiceRecorder final : public QObject, public tessaline::DictationTailSource {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool isRestartingEngine READ isRestartingEngine NOTIFY isRestartingEngineChanged)

public:
    struct Environment {
        std::shared_ptr<platform::audio::AudioSystem> audioSystem;
        platform::hardware::Hardware* hardware = nullptr;
        tessaline::Clock* clock = nullptr;
        MicrophoneFallback::RankingSource ranking;
        AudioEngineSession::Timing timing = AudioEngineSession::dictationTiming();
        // Replaces the routed backend (tests); given the recorder's device chooser.
        std::function<std::shared_ptr<AudioCaptureBackend>(RoutedCaptureBackend::Resolver)> makeBackend;

        static Environment live();
    };

    explicit VoiceRecorder(Environment environment = Environment::live(), QObject* parent = nullptr);
    ~VoiceRecorder() override;

    bool isRecording() const { return isRecording_; }
    bool isRestartingEngine() const { return isRestartingEngine_; }
    int engineRestarts() const { return engineRestarts_; }
    const Environment& environment() const { return env_; }
    bool spoolsToDisk = false;
    std::function<void()> onRecordingInterrupted;

    // Throws the capture backend's VoiceRecorderError.
    QCoro::Task<> startRecording(FirstBufferAction onFirstBuffer = {});
    std::vector<float> stopRecording(bool keepEngineAlive);
    void abandonRecording();
    // Takes the spools of stopped recordings, leaving none.
    DictationCaptures takeFinishedSpools();

    AudioEngineSession& engineSession();
    // The microphone a capture started now would pin; none for the system default input.
    std::optional<QString> chooseDevice();
    std::vector<MicrophoneInput> connectedInputs();

    // Tail source of the end-of-dictation wait; safe from any thread.
    float level() const override { return audioLevelStore.level(); }
    std::optional<tessaline::Duration> quietStart() const override { return audioLevelStore.quietStart(); }
    std::int64_t sampleCount() const override { return std::int64_t(sampleBuffer.count()); }

    ThreadSafeAudioLevel audioLevelStore;
    ThreadSafeAudioBands audioBandsStore{10};
    ThreadSafeAudioBuffer sampleBuffer{480'000};
    const double targetSampleRate = 16000;
    MicrophoneFallback inputFallback;

    // The spool of the recording in progress (tests).
    const std::shared_ptr<DictationSpooler>& currentSpooler() const { return spooler_; }

signals:
    void isRecordingChanged();
    void isRestartingEngineChanged();

private:
    void setIsRecording(bool value);
    void beginSpooling();
    void finishSpoolerAndKeep();

    Environment env_;
    bool isRecording_ = false;
    bool isRestartingEngine_ = false;
    int engineRestarts_ = 0;
    std::shared_ptr<DictationSpooler> spooler_;
    std::vector<std::shared_ptr<DictationSpooler>> finishedSpools_;
    std::unique_ptr<AudioEngineSession> engineSession_;
    std::shared_ptr<AudioDeviceProviding> chooserClient_;
};

}  // namespace corvella
