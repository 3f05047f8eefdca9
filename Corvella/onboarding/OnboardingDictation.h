#pragma once

#include "Corvella/engines/LocaleLanguage.h"

#include <QString>
#include <functional>

#include <qcoro/qcorotask.h>

namespace corvella {

// What onboarding uses of the dictation road: the try-it redirect, settings, engine preparation
// and the key monitor. The application adapts its dictation controller to it; tests fake it.
class OnboardingDictation {
public:
    virtual ~OnboardingDictation() = default;
    // While set, each finished dictation's text goes here instead of to the focused application.
    virtual void setTranscriptSink(std::function<void(const QString&)> sink) = 0;
    virtual bool hasTranscriptSink() const = 0;
    virtual void applyDictationSettings() = 0;
    // Throws what the engine throws.
    virtual QCoro::Task<> prepare(LocaleLanguage language) = 0;
    virtual bool hasMonitor() const = 0;
    virtual void setMonitorRunning(bool running) = 0;
    virtual bool isRecorderRecording() const = 0;
    virtual void stopEngineSession() = 0;
};

}  // namespace corvella
