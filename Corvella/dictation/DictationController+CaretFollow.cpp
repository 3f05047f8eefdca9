#include "Corvella/dictation/DictationController.h"
#include "platform/accessibility/Accessibility.h"

namespace corvella {

using namespace std::chrono_literals;

std::optional<QRectF> DictationController::readCaretForPlacement() {
    if (indicator_->placement(prefs_) != IndicatorPlacement::caret) return std::nullopt;
    if (!services_.accessibility->isTrusted() || !services_.caretBounds) return std::nullopt;
    return services_.caretBounds();
}

void DictationController::startCaretFollow() {
    caretFollow_.cancel();
    QPointer<DictationController> self(this);
    tessaline::Clock* clock = &clock_;
    caretFollow_ = MainTask::start([self, clock](tessaline::CancellationToken token) -> QCoro::Task<> {
        while (!token.isCancelled()) {
            try {
                auto waiting = clock->sleep(250ms, token);
                co_await std::move(waiting);
            } catch (const tessaline::CancellationError&) {
            }
            if (token.isCancelled() || !self) co_return;
            const auto caret = self->readCaretForPlacement();
            if (self->indicator_->hasPanel()) self->indicator_->followCaret(caret);
        }
    });
}

void DictationController::refreshPlacement() {
    const IndicatorPlacement placement = indicator_->placement(prefs_);
    if (placement == appliedPlacement_) return;
    appliedPlacement_ = placement;
    if (indicator_->hasPanel() && indicator_->isVisible()) {
        indicator_->reposition(indicator_->lastCaret(), true);
        startCaretFollow();
    }
}

}  // namespace corvella
