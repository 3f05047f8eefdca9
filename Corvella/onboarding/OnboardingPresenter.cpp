#include "Corvella/onboarding/OnboardingPresenter.h"

#include "Corvella/dictation/DictationController.h"
#include "Corvella/indicator/IndicatorQml.h"
#include "Corvella/onboarding/DictationOnboarding.h"
#include "Corvella/onboarding/OnboardingFlow.h"
#include "Corvella/settings/SettingsWindow.h"
#include "Corvella/window/OpenWindows.h"
#include "TessalineOnboarding/OnboardingWindowController.h"
#include "TessalineUI/QuickWindows.h"
#include "TessalineUtils/Logging.h"
#include "TessalineVoice/VoiceBeamItem.h"

#include <QCoreApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <memory>

CORVELLA_LOG(lcOnboardingPresenter, "OnboardingWindowController")

extern void qml_register_types_TessalineOnboarding();
extern void qml_register_types_Corvella_Onboarding();
extern void qml_register_types_Corvella_Slides();

namespace corvella {

namespace {
struct PresentedOnboarding {
    QPointer<tessaline::OnboardingWindowController> controller;
    QPointer<OnboardingFlow> flow;
    // Owned by the application object, so that it goes before the application does.
    QPointer<QQmlEngine> engine;
};

PresentedOnboarding& presented() {
    static PresentedOnboarding p;
    return p;
}

// Drops both references; the objects go once the current event has been handled, since the flow
// may be the caller.
void dropPresentedOnboarding() {
    PresentedOnboarding& p = presented();
    if (p.flow) p.flow->deleteLater();
    p.flow = nullptr;
    QPointer<tessaline::OnboardingWindowController> dropped = p.controller;
    p.controller = nullptr;
    // A window replaced by a new presentation hands its controller on; only an unclaimed one goes.
    QTimer::singleShot(0, [dropped] {
        if (dropped && presented().controller != dropped) delete dropped.data();
    });
}

void tearDownPresentedOnboarding() {
    PresentedOnboarding& p = presented();
    if (p.flow) p.flow->tearDown();
    dropPresentedOnboarding();
}

// At quit, while timers still work: the window's tear-down fades its sounds out on one, and left to
// the application object the engine would go after the event loop's machinery has.
void endPresentedOnboardingAtQuit() {
    PresentedOnboarding& p = presented();
    delete p.controller.data();
    delete p.flow.data();
    delete p.engine.data();
}
}  // namespace

void registerOnboardingQml(QQmlEngine& engine) {
    static const bool registered = [] {
        qml_register_types_TessalineOnboarding();
        qml_register_types_Corvella_Onboarding();
        qml_register_types_Corvella_Slides();
        return true;
    }();
    (void)registered;
    registerSettingsQml(engine);
    // The try-it slide shows the dictation indicator.
    registerIndicatorQml(engine);
    tessaline::voice::registerTessalineVoiceQml(engine);
}

void presentOnboardingWindow(AppState& state, DictationControlling* dictation, OnboardingPresentation presentation) {
    PresentedOnboarding& p = presented();
    if (!p.controller) {
        tessaline::OnboardingWindowController::Policy policy;
        policy.makeRegular = [] {
            OpenWindows::opened();
            if (auto& hook = OpenWindows::activationPolicy()) hook(true);
            return std::function<void()>([] {
                OpenWindows::closed();
                if (OpenWindows::count() == 0)
                    if (auto& hook = OpenWindows::activationPolicy()) hook(false);
            });
        };
        p.controller = new tessaline::OnboardingWindowController(std::move(policy));
    }
    if (!p.engine) {
        tessaline::beforeFirstQuickWindow();
        p.engine = new QQmlEngine(QCoreApplication::instance());
        registerOnboardingQml(*p.engine);
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, QCoreApplication::instance(),
                         &endPresentedOnboardingAtQuit);
    }
    auto adapter = std::make_unique<DictationOnboarding>(dynamic_cast<DictationController*>(dictation));

    QPointer<tessaline::OnboardingWindowController> controller = p.controller;
    auto completion = std::move(presentation.completion);
    OnboardingEnvironment env;
    env.setRewritingEnabled = std::move(presentation.setRewritingEnabled);
    // The old window's own close drops the old flow; the new one is kept after it.
    auto* flow = new OnboardingFlow(
        state, adapter.get(),
        [controller, completion] {
            if (!controller) {
                tearDownPresentedOnboarding();
                if (completion) completion();
                return;
            }
            controller->closeWithFade([completion] {
                tearDownPresentedOnboarding();
                if (completion) completion();
            });
        },
        env);
    flow->holdDictation(std::move(adapter));
    QQmlEngine* engine = p.engine;
    controller->show(
        QSize(600, 600), presentation.closable, [] { tearDownPresentedOnboarding(); },
        [engine, flow]() -> QQuickWindow* {
            QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Corvella/Onboarding/qml/OnboardingWindow.qml")));
            // A component that did not load cannot take initial properties.
            QObject* made = component.isReady() ? component.createWithInitialProperties(
                                                      {{QStringLiteral("flow"), QVariant::fromValue<QObject*>(flow)}})
                                                : nullptr;
            auto* window = qobject_cast<QQuickWindow*>(made);
            if (!window) {
                qCCritical(lcOnboardingPresenter).noquote()
                    << "the onboarding window could not be made:" << component.errorString();
                delete made;
            }
            return window;
        });
    p.controller = controller;
    p.flow = flow;
    if (!controller->window()) {
        // No window: nothing can finish this flow; leave the completion flag alone.
        tearDownPresentedOnboarding();
        return;
    }
    qCInfo(lcOnboardingPresenter) << "onboarding window opened" << (presentation.closable ? "(closable)" : "");
}

OnboardingFlow* presentedOnboardingFlow() {
    return presented().flow;
}

QQuickWindow* presentedOnboardingWindow() {
    return presented().controller ? presented().controller->window() : nullptr;
}

}  // namespace corvella
