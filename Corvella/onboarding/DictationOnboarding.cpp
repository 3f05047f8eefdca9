#include "Corvella/onboarding/DictationOnboarding.h"

#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/PanelDictationIndicator.h"
#include "Corvella/indicator/IndicatorFeed.h"
#include "Corvella/indicator/IndicatorModel.h"

namespace corvella {

DictationOnboarding::DictationOnboarding(DictationController* controller) : controller_(controller) {}

DictationOnboarding::~DictationOnboarding() = default;

void DictationOnboarding::setTranscriptSink(std::function<void(const QString&)> sink) {
    if (controller_) controller_->transcriptSink = std::move(sink);
}

bool DictationOnboarding::hasTranscriptSink() const {
    return controller_ && controller_->transcriptSink;
}

void DictationOnboarding::applyDictationSettings() {
    if (controller_) controller_->applyDictationSettings();
}

QCoro::Task<> DictationOnboarding::prepare(LocaleLanguage language) {
    QPointer<DictationController> controller = controller_;
    if (!controller) co_return;
    auto preparing = controller->router().prepare(std::move(language));
    co_await std::move(preparing);
}

bool DictationOnboarding::hasMonitor() const {
    return controller_ && controller_->hasMonitor();
}

void DictationOnboarding::setMonitorRunning(bool running) {
    if (controller_ && controller_->hasMonitor()) controller_->setMonitorRunning(running);
}

bool DictationOnboarding::isRecorderRecording() const {
    return controller_ && controller_->isRecorderRecording();
}

void DictationOnboarding::stopEngineSession() {
    if (controller_) controller_->stopEngineSession();
}

QObject* DictationOnboarding::indicatorModel() const {
    auto* indicator = controller_ ? dynamic_cast<PanelDictationIndicator*>(&controller_->indicator()) : nullptr;
    return indicator ? &indicator->model() : nullptr;
}

QObject* DictationOnboarding::indicatorFeed() const {
    auto* model = static_cast<IndicatorModel*>(indicatorModel());
    if (!model) return nullptr;
    if (!feed_) {
        feed_ = std::make_unique<IndicatorFeed>(model);
        feed_->attachRecorder(&controller_->recorder());
        feed_->followModel();
    }
    return feed_.get();
}

}  // namespace corvella
