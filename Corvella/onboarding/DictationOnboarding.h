#pragma once

#include "Corvella/onboarding/OnboardingDictation.h"

#include <QPointer>
#include <memory>

namespace corvella {

class DictationController;
class IndicatorFeed;

// Onboarding's view of the application's dictation controller; a controller that is gone reads
// as having nothing.
class DictationOnboarding final : public OnboardingDictation {
public:
    explicit DictationOnboarding(DictationController* controller);
    ~DictationOnboarding() override;
    void setTranscriptSink(std::function<void(const QString&)> sink) override;
    bool hasTranscriptSink() const override;
    void applyDictationSettings() override;
    QCoro::Task<> prepare(LocaleLanguage language) override;
    bool hasMonitor() const override;
    void setMonitorRunning(bool running) override;
    bool isRecorderRecording() const override;
    void stopEngineSession() override;
    QObject* indicatorModel() const override;
    QObject* indicatorFeed() const override;

private:
    QPointer<DictationController> controller_;
    mutable std::unique_ptr<IndicatorFeed> feed_;
};

}  // namespace corvella
