#pragma once

#include "Corvella/capture/AudioDeviceClient.h"
#include "Corvella/dictation/VoiceSettings.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace corvella {

class MediaPlaybackControlling {
public:
    virtual ~MediaPlaybackControlling() = default;
    virtual bool isOutputRunning() = 0;
};

// "Something is playing": the default output is in use by some stream.
class LiveMediaPlaybackControl final : public MediaPlaybackControlling {
public:
    explicit LiveMediaPlaybackControl(std::shared_ptr<AudioDeviceProviding> audioDevice)
        : audioDevice_(std::move(audioDevice)) {}
    bool isOutputRunning() override;

private:
    std::shared_ptr<AudioDeviceProviding> audioDevice_;
};

class VoiceMediaSuppressing {
public:
    virtual ~VoiceMediaSuppressing() = default;
    virtual bool isActive() const = 0;
    virtual void setActive(bool active) = 0;
};

class VoiceMediaSuppression final : public VoiceMediaSuppressing {
public:
    bool isActive() const override { return isActive_; }
    void setActive(bool active) override { isActive_ = active; }

private:
    bool isActive_ = false;
};

struct MediaPauseSnapshot {
    bool pausedExternal = false;
    bool pausedFlow = false;
    bool operator==(const MediaPauseSnapshot&) const = default;
};

// The volume a duck replaced, kept on disk while the duck lasts so that a run that dies mid-duck
// does not leave the user's output lowered or silent.
struct SavedDuck {
    QString deviceUID;
    float savedVolume = 0;
    float target = 0;
    bool operator==(const SavedDuck&) const = default;
};

class DuckRecordStore {
public:
    virtual ~DuckRecordStore() = default;
    virtual std::optional<SavedDuck> load() = 0;
    virtual void save(const SavedDuck& duck) = 0;
    virtual void clear() = 0;
};

// "Ducked output.json" in the application's data folder.
class FileDuckRecordStore final : public DuckRecordStore {
public:
    explicit FileDuckRecordStore(QString path = defaultPath()) : path_(std::move(path)) {}
    std::optional<SavedDuck> load() override;
    void save(const SavedDuck& duck) override;
    void clear() override;
    static QString defaultPath();

private:
    QString path_;
};

// Lowers or silences the default output while the user dictates and puts it back afterwards,
// unless the user turned it up meanwhile. Main thread.
class AudioDucker {
public:
    AudioDucker(std::shared_ptr<AudioDeviceProviding> audioDevice, std::function<VoiceAudioDuckMode()> currentMode,
                std::shared_ptr<MediaPlaybackControlling> media, std::function<void(double)> markHUDSuppression,
                std::shared_ptr<VoiceMediaSuppressing> externalSuppression,
                std::shared_ptr<DuckRecordStore> records = std::make_shared<FileDuckRecordStore>());

    void duck();
    void restore();
    // At launch: puts back a volume that an earlier run lowered and never restored.
    void restoreAfterCrash();

    struct Volume {
        float savedVolume;
        float target;
        AudioDeviceID deviceID;
        bool operator==(const Volume&) const = default;
    };
    struct PendingBluetoothMute {
        VoiceAudioDuckMode mode;
        bool operator==(const PendingBluetoothMute&) const = default;
    };
    using ActiveDuck = std::variant<Volume, PendingBluetoothMute, MediaPauseSnapshot>;
    const std::optional<ActiveDuck>& active() const { return active_; }

private:
    void restoreVolume(std::optional<AudioDeviceID> device, float savedVolume);

    std::shared_ptr<AudioDeviceProviding> audioDevice_;
    std::function<VoiceAudioDuckMode()> currentMode_;
    std::shared_ptr<MediaPlaybackControlling> media_;
    std::function<void(double)> markHUDSuppression_;
    std::shared_ptr<VoiceMediaSuppressing> externalSuppression_;
    std::shared_ptr<DuckRecordStore> records_;
    std::optional<ActiveDuck> active_;
};

}  // namespace corvella
