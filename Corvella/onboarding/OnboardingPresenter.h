#pragma once

#include <functional>

class QQmlEngine;
class QQuickWindow;

namespace corvella {

class AppState;
class DictationControlling;
class OnboardingFlow;

struct OnboardingPresentation {
    bool closable = false;
    // Runs after a finished onboarding's window has gone.
    std::function<void()> completion;
    std::function<void(bool)> setRewritingEnabled;
};

// The one onboarding on screen: a window controller and the presented flow, both dropped when the
// window goes away. A new presentation replaces a window still open. Main thread.
void presentOnboardingWindow(AppState& state, DictationControlling* dictation, OnboardingPresentation presentation);
OnboardingFlow* presentedOnboardingFlow();
QQuickWindow* presentedOnboardingWindow();
// Makes the onboarding's QML modules known to an engine.
void registerOnboardingQml(QQmlEngine& engine);

}  // namespace corvella
