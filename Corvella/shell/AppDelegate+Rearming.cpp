#include "Corvella/shell/AppDelegate.h"
#include "Corvella/shell/MenuBarController.h"
#include "TessalineUtils/AnimationClock.h"
#include "TessalineUtils/Logging.h"
#include "platform/session/PowerSaver.h"
#include "platform/session/SessionMonitor.h"

#include <QGuiApplication>
#include <QScreen>

Q_DECLARE_LOGGING_CATEGORY(lcAppDelegate)

namespace corvella {

using namespace std::chrono_literals;

void AppDelegate::rearm() {
    if (dictation_) dictation_->applyDictationSettings();
    watchAccessibilityUntilTrusted();
    if (!callPrompt_) {
        callPrompt_ = env_.services.makeCallPromptController();
        if (callPrompt_) {
            QPointer<AppDelegate> self(this);
            callPrompt_->onRecordingStopped = [self](QUuid note) {
                if (self && self->menuBar_) self->menuBar_->library().show(std::nullopt, note);
            };
        }
    }
}

void AppDelegate::watchAccessibilityUntilTrusted() {
    if (env_.services.isAccessibilityTrusted()) return;
    if (accessibilityWatch_) accessibilityWatch_->cancel();
    accessibilityWatch_ = tessaline::CancellationToken::make();
    pollTrust(*accessibilityWatch_);
}

void AppDelegate::pollTrust(tessaline::CancellationToken token) {
    QPointer<AppDelegate> self(this);
    env_.clock.schedule(2s, this, [self, token] {
        if (!self || token.isCancelled()) return;
        if (!self->env_.services.isAccessibilityTrusted()) {
            self->pollTrust(token);
            return;
        }
        self->accessibilityWatch_.reset();
        if (self->dictation_) self->dictation_->applyDictationSettings();
    });
}

void AppDelegate::handleWake(const QString& source) {
    if (!state_->hasCompletedOnboarding()) return;
    qCInfo(lcAppDelegate, "re-arming dictation after %s", qUtf8Printable(source));
    rearm();
}

void AppDelegate::registerWakeObservers() {
    platform::SessionMonitor* session = env_.session;
    if (!session) return;
    // The desktop's counterparts of wake, screen wake and session activation.
    systemObservers_ << connect(session, &platform::SessionMonitor::didWake, this,
                                [this] { handleWake(QStringLiteral("system wake")); });
    systemObservers_ << connect(session, &platform::SessionMonitor::screenDidUnlock, this,
                                [this] { handleWake(QStringLiteral("screen unlock")); });
    systemObservers_ << connect(session, &platform::SessionMonitor::sessionDidBecomeActive, this,
                                [this] { handleWake(QStringLiteral("session activation")); });
    systemObservers_ << connect(session, &platform::SessionMonitor::willSleep, this, [this] {
        if (dictation_) dictation_->handleSleep();
    });
    // Nothing animates for a sleeping or locked display: the shared frame clock pauses until the wake
    // or the unlock, whichever lets the screen be seen again.
    tessaline::AnimationClock& frames = tessaline::AnimationClock::shared();
    systemObservers_ << connect(session, &platform::SessionMonitor::willSleep, this,
                                [&frames] { frames.handleScreensDidSleep(); });
    systemObservers_ << connect(session, &platform::SessionMonitor::didWake, this, [&frames, session] {
        if (!session->isLocked()) frames.handleScreensDidWake();
    });
    systemObservers_ << connect(session, &platform::SessionMonitor::screenDidLock, this,
                                [&frames] { frames.handleScreensDidSleep(); });
    systemObservers_ << connect(session, &platform::SessionMonitor::screenDidUnlock, this,
                                [&frames] { frames.handleScreensDidWake(); });
    // Nor while the machine saves power; and a new screen arrangement gets a clock of its own.
    if (!powerSaver_) powerSaver_ = platform::makePowerSaver();
    systemObservers_ << connect(powerSaver_.get(), &platform::PowerSaver::changed, this,
                                [&frames](bool on) { frames.handlePowerStateChange(on); });
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        systemObservers_ << connect(gui, &QGuiApplication::screenAdded, this,
                                    [&frames] { frames.handleScreenChange(); });
        systemObservers_ << connect(gui, &QGuiApplication::screenRemoved, this,
                                    [&frames] { frames.handleScreenChange(); });
        systemObservers_ << connect(gui, &QGuiApplication::primaryScreenChanged, this,
                                    [&frames] { frames.handleScreenChange(); });
    }
    LaunchServices* services = &env_.services;
    systemObservers_ << connect(session, &platform::SessionMonitor::didWake, this, [services] {
        // A dictation cut off by the sleep becomes its memo note now rather than at the next launch.
        services->fileLeftoverDictations();
    });
}

void AppDelegate::observeAccessibility() {
    wasTrusted_ = env_.services.isAccessibilityTrusted();
    QPointer<AppDelegate> self(this);
    env_.services.observeAccessibilityChanges([self] {
        if (!self) return;
        self->env_.clock.schedule(1s, self, [self] {
            if (!self) return;
            const bool trusted = self->env_.services.isAccessibilityTrusted();
            if (trusted == self->wasTrusted_) return;
            self->wasTrusted_ = trusted;
            if (!self->state_->hasCompletedOnboarding()) return;
            qCInfo(lcAppDelegate, "accessibility %s while running", trusted ? "granted" : "revoked");
            if (!trusted && self->dictation_) self->dictation_->handleAccessibilityRevoked();
            self->rearm();
        });
    });
}

}  // namespace corvella
