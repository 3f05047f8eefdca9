#include "Corvella/capture/AudioDucker.h"

#include "Corvella/capture/RankedInputDevice.h"

#include "TessalineUtils/Paths.h"
#include "TessalineUtils/SafeFiles.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace corvella {

bool LiveMediaPlaybackControl::isOutputRunning() {
    const auto device = audioDevice_->defaultOutputDeviceID();
    return device && *device != 0 && audioDevice_->isRunningSomewhere(*device);
}

QString FileDuckRecordStore::defaultPath() {
    return tessaline::Paths::dataFolder() + QStringLiteral("/Ducked output.json");
}

std::optional<SavedDuck> FileDuckRecordStore::load() {
    const auto data = tessaline::readRecordFile(path_);
    if (!data) return std::nullopt;
    const auto object = QJsonDocument::fromJson(*data).object();
    if (!object.value(QLatin1String("deviceUID")).isString() || !object.value(QLatin1String("savedVolume")).isDouble())
        return std::nullopt;
    return SavedDuck{object.value(QLatin1String("deviceUID")).toString(),
                     float(object.value(QLatin1String("savedVolume")).toDouble()),
                     float(object.value(QLatin1String("target")).toDouble())};
}

void FileDuckRecordStore::save(const SavedDuck& duck) {
    const QJsonObject object{{QStringLiteral("deviceUID"), duck.deviceUID},
                             {QStringLiteral("savedVolume"), double(duck.savedVolume)},
                             {QStringLiteral("target"), double(duck.target)}};
    tessaline::writeFileAtomically(path_, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void FileDuckRecordStore::clear() {
    QFile::remove(path_);
}

AudioDucker::AudioDucker(std::shared_ptr<AudioDeviceProviding> audioDevice,
                         std::function<VoiceAudioDuckMode()> currentMode,
                         std::shared_ptr<MediaPlaybackControlling> media,
                         std::function<void(double)> markHUDSuppression,
                         std::shared_ptr<VoiceMediaSuppressing> externalSuppression,
                         std::shared_ptr<DuckRecordStore> records)
    : audioDevice_(std::move(audioDevice)),
      currentMode_(std::move(currentMode)),
      media_(std::move(media)),
      markHUDSuppression_(std::move(markHUDSuppression)),
      externalSuppression_(std::move(externalSuppression)),
      records_(std::move(records)) {}

void AudioDucker::duck() {
    const auto mode = currentMode_();
    if (mode == VoiceAudioDuckMode::off || active_) return;
    if (!media_->isOutputRunning()) return;
    const auto device = audioDevice_->defaultOutputDeviceID();
    if (!device || *device == 0) return;
    if (isBluetooth(audioDevice_->transportType(*device))) {
        if (markHUDSuppression_) markHUDSuppression_(4.0);
        active_ = PendingBluetoothMute{mode};
        return;
    }
    const auto volume = audioDevice_->outputVolume(*device);
    if (!volume) {
        externalSuppression_->setActive(true);
        if (media_->isOutputRunning()) {
            active_ = MediaPauseSnapshot{true, false};
        } else {
            externalSuppression_->setActive(false);
        }
        return;
    }
    if (*volume <= 0) return;
    const float target = mode == VoiceAudioDuckMode::mute ? 0.0f : std::min(*volume, 0.1f);
    if (markHUDSuppression_) markHUDSuppression_(4.0);
    // Written before the change: a crash from here on leaves enough behind to undo it.
    if (records_) {
        if (const auto uid = audioDevice_->deviceUID(*device)) records_->save({*uid, *volume, target});
    }
    audioDevice_->setOutputVolume(*device, target);
    active_ = Volume{*volume, target, *device};
}

void AudioDucker::restore() {
    if (!active_) return;
    const ActiveDuck duck = *active_;
    active_.reset();
    if (markHUDSuppression_) markHUDSuppression_(1.5);
    if (const auto* v = std::get_if<Volume>(&duck)) {
        restoreVolume(v->deviceID, v->savedVolume);
        if (records_) records_->clear();
    } else if (std::holds_alternative<MediaPauseSnapshot>(duck)) {
        externalSuppression_->setActive(false);
    }
}

void AudioDucker::restoreAfterCrash() {
    if (!records_ || active_) return;
    const auto saved = records_->load();
    if (!saved) return;
    restoreVolume(audioDevice_->outputDeviceWithUID(saved->deviceUID), saved->savedVolume);
    records_->clear();
}

void AudioDucker::restoreVolume(std::optional<AudioDeviceID> device, float savedVolume) {
    std::vector<AudioDeviceID> devices;
    if (device && *device != 0) devices.push_back(*device);
    if (const auto current = audioDevice_->defaultOutputDeviceID(); current && *current != 0) {
        if (std::find(devices.begin(), devices.end(), *current) == devices.end()) devices.push_back(*current);
    }
    for (const auto id : devices) {
        const auto now = audioDevice_->outputVolume(id);
        if (!now) continue;
        // A user who turned it up past the saved level meanwhile keeps that level.
        if (*now <= savedVolume + 0.02f) {
            audioDevice_->setOutputVolume(id, savedVolume);
            return;
        }
    }
}

}  // namespace corvella
