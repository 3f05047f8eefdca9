#include "Corvella/slides/MicrophoneChoice.h"

#include "Corvella/capture/AudioDeviceClient.h"
#include "Corvella/capture/MicrophoneRankingModel.h"
#include "Corvella/capture/RankedInputDevice.h"
#include "TessalineUtils/Preferences.h"
#include "platform/audio/AudioSystem.h"
#include "platform/hardware/Hardware.h"

namespace corvella {

MicrophoneChoice::MicrophoneChoice(QObject* parent)
    : QObject(parent),
      model_(std::make_unique<MicrophoneRankingModel>(
          std::make_shared<LiveAudioDeviceClient>(platform::audio::AudioSystem::live()),
          [] { return isClamshellMode(platform::hardware::Hardware::live()); }, tessaline::Preferences::standard())) {
    model_->onChange = [this] { emit rankingEdited(); };
    const auto follow = [this] {
        emit connectedCountChanged();
        const QString now = effectiveMicrophone();
        if (now == effective_) return;
        effective_ = now;
        emit effectiveMicrophoneChanged();
    };
    connect(model_.get(), &MicrophoneRankingModel::connectedChanged, this, follow);
    connect(model_.get(), &MicrophoneRankingModel::stateChanged, this, follow);
    connect(model_.get(), &MicrophoneRankingModel::rankingChanged, this, follow);
    model_->startObserving();
    effective_ = effectiveMicrophone();
}

MicrophoneChoice::~MicrophoneChoice() {
    model_->stopObserving();
    model_->onChange = nullptr;
}

QObject* MicrophoneChoice::model() const {
    return model_.get();
}

int MicrophoneChoice::connectedCount() const {
    return static_cast<int>(model_->connected().size());
}

QString MicrophoneChoice::effectiveMicrophone() const {
    return model_->inUseUID().value_or(QString());
}

}  // namespace corvella

#include "moc_MicrophoneChoice.cpp"
