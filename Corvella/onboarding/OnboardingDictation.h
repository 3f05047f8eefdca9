#pragma once

#include "Corvella/engines/LocaleLanguage.h"

#include <QObject>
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
    // The model and feed of the dictation indicator, for a slide that shows it in place of the
    // floating panel; none when there is no indicator to show.
    virtual QObject* indicatorModel() const { return nullptr; }
    virtual QObject* indicatorFeed() const { return nullptr; }
};

}  // namespace corvella
