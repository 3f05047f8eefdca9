#include "Corvella/dictation/DictationController.h"
#include "Corvella/dictation/DictationControllerLog.h"
#include "Corvella/dictation/DictationNeighbours.h"
#include "platform/accessibility/Accessibility.h"

#include <QCoreApplication>

namespace corvella {

using namespace std::chrono_literals;

void DictationController::applyDictationSettings() {
    if (indicator_->state() != SessionState::idle) {
        startWhenIdle_ = true;
        qCInfo(lcDictationController) << "dictation in flight; the tap is left alone until it ends";
        return;
    }
    startWhenIdle_ = false;
    if (!services_.accessibility->isTrusted()) {
        qCInfo(lcDictationController) << "accessibility not trusted; dictation deferred";
        state_.setPermissionState(PermissionState::accessibilityMissing);
        if (monitor_) monitor_->stop();
        monitor_.reset();
        return;
    }
    if (monitor_) monitor_->stop();
    const bool granted = !services_.microphoneGranted || services_.microphoneGranted();
    state_.setPermissionState(granted ? PermissionState::ready : PermissionState::microphoneMissing);
    if (!granted) qCInfo(lcDictationController) << "microphone not authorized; dictation will fail at record";

    auto monitor = std::make_unique<ModifierKeyMonitor>(*services_.accessibility, services_.tapFactory, clock_);
    monitor->configure(prefs_);
    installHandlers(*monitor);
    monitor->start();
    if (!monitor->isRunning()) {
        // A monitor without its tap would leave the key dead with everything looking ready.
        monitor_.reset();
        reportTapFailure();
        return;
    }
    monitor_ = std::move(monitor);
    if (typedKeyHandler_) monitor_->setOnTypedKey(typedKeyHandler_);
    const auto [key, mode] = monitor_->machine().withLock([](HotkeyState& s) {
        return std::pair{s.modifierKey, s.activationMode};
    });
    qCInfo(lcDictationController).noquote() << "dictation armed:" << VoiceModifierKeys::rawValue(key) << toString(mode);
    // No panel yet: the process's first Qt Quick window can hold the main thread for seconds (deciding
    // how Qt Quick draws waits for a child process), and a key pressed meanwhile would start its
    // recording only then. A dictation asks for the recording before it makes the panel.
    warmUpLanguages();
}

void DictationController::reportTapFailure() {
    qCCritical(lcDictationController) << "the dictation key could not be watched; dictation is off until re-armed";
    state_.setPermissionState(PermissionState::accessibilityMissing);
    showNotice({QStringLiteral("exclamationmark.triangle.fill"),
                QCoreApplication::translate("DictationController",
                                            "Corvella cannot watch the dictation key. Check that the X display "
                                            "allows input access, then restart Corvella."),
                std::nullopt},
               6s);
}

void DictationController::installHandlers(ModifierKeyMonitor& monitor) {
    QPointer<DictationController> self(this);
    ModifierKeyMonitor* watched = &monitor;
    monitor.onActivate = [self, watched](bool rewrite) {
        if (!self) return;
        self->state_.setEnhancementRequested(rewrite || DictationNeighbours::shared().everyDictationRewritten());
        if (const auto& language = watched->activeLanguage())
            self->sessionLanguage_ = LocaleLanguage(*language);
        else
            self->sessionLanguage_.reset();
        self->begin();
    };
    monitor.onDeactivate = [self, watched] {
        if (!self) return;
        const std::optional<LetterBinding> armed = watched->armedBinding();
        MainTask::start([self, armed](tessaline::CancellationToken) -> QCoro::Task<> {
            if (!self) co_return;
            auto finishing = self->finish(armed);
            co_await std::move(finishing);
        });
    };
    monitor.onCancel = [self] {
        if (self) self->cancel();
    };
    monitor.onLetterBound = [self](const LetterBinding& binding) {
        if (self) self->armBinding(binding);
    };
}

// One language per engine that serves the picked languages, in the order they were picked.
void DictationController::warmUpLanguages() {
    const QStringList codes = services_.dictationLanguageCodes ? services_.dictationLanguageCodes() : QStringList{};
    std::vector<LocaleLanguage> languages;
    std::vector<const TranscriptionEngine*> seen;
    for (const QString& code : codes) {
        const LocaleLanguage language(code);
        try {
            const auto match = router_->route(language);
            if (std::find(seen.begin(), seen.end(), match.engine.get()) != seen.end()) continue;
            seen.push_back(match.engine.get());
            languages.push_back(language);
        } catch (const std::exception&) {
        }
    }
    if (languages.empty()) return;
    QPointer<DictationController> self(this);
    MainTask::start([self, languages](tessaline::CancellationToken) -> QCoro::Task<> {
        for (const auto& language : languages) {
            if (!self) co_return;
            auto warming = self->router_->prewarm(language);
            co_await std::move(warming);
        }
    });
}

}  // namespace corvella
