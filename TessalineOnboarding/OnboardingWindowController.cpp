#include "TessalineOnboarding/OnboardingWindowController.h"

#include "platform/panel/WindowActions.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPropertyAnimation>
#include <QQuickWindow>
#include <QScreen>

namespace tessaline {

namespace {
// Keeps a window from closing by its title bar unless it may be dismissed, and tells the
// controller when it does close.
class OnboardingCloseFilter final : public QObject {
public:
    OnboardingCloseFilter(OnboardingWindowController* controller, bool dismissable, QObject* parent)
        : QObject(parent), controller_(controller), dismissable_(dismissable) {
        setObjectName(QStringLiteral("onboarding-close-filter"));
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Close) return false;
        if (!dismissable_) {
            event->ignore();
            return true;
        }
        if (controller_) controller_->windowWillClose(qobject_cast<QQuickWindow*>(watched));
        return false;
    }
    void detach() { controller_ = nullptr; }

private:
    QPointer<OnboardingWindowController> controller_;
    bool dismissable_;
};

void fadeOnboardingWindow(QQuickWindow* window, double to, double seconds, QEasingCurve curve) {
    auto* animation = new QPropertyAnimation(window, "opacity", window);
    animation->setDuration(static_cast<int>(seconds * 1000));
    animation->setEndValue(to);
    animation->setEasingCurve(curve);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

OnboardingCloseFilter* onboardingCloseFilter(QQuickWindow* window) {
    // Found by name: the filter has no meta-object of its own to cast by.
    QObject* filter =
        window ? window->findChild<QObject*>(QStringLiteral("onboarding-close-filter"), Qt::FindDirectChildrenOnly)
               : nullptr;
    return static_cast<OnboardingCloseFilter*>(filter);
}
}  // namespace

OnboardingWindowController::OnboardingWindowController(Policy policy, Clock& clock, QObject* parent)
    : QObject(parent), policy_(std::move(policy)), clock_(clock) {}

OnboardingWindowController::~OnboardingWindowController() {
    if (window_) {
        QQuickWindow* window = window_;
        if (auto* filter = onboardingCloseFilter(window)) filter->detach();
        window_ = nullptr;
        delete window;
    }
}

void OnboardingWindowController::dropWindow(QQuickWindow* window) {
    if (!window) return;
    if (auto* filter = onboardingCloseFilter(window)) filter->detach();
    window->hide();
    window->deleteLater();
}

void OnboardingWindowController::show(QSize size, bool isDismissable, std::function<void()> onClose,
                                      const Content& content) {
    if (window_) {
        QQuickWindow* old = window_;
        dropWindow(old);
        releaseWindow();
    }
    QQuickWindow* window = content ? content() : nullptr;
    if (!window) return;
    Qt::WindowFlags flags = Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint;
    if (isDismissable) flags |= Qt::WindowCloseButtonHint;
    window->setFlags(flags);
    // Without a close button of its own, the window manager's would do nothing: ask it for none.
    if (!isDismissable) platform::offerOnlyMoving(*window);
    window->setTitle(QString());
    window->setColor(Qt::black);
    window->setMinimumSize(size);
    window->setMaximumSize(size);
    window->resize(size);
    window->installEventFilter(new OnboardingCloseFilter(this, isDismissable, window));
    window_ = window;
    onClose_ = std::move(onClose);
    previousActivationPolicy_ = policy_.makeRegular ? policy_.makeRegular() : std::function<void()>();
    window->setOpacity(0);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->setPosition(area.center() - QPoint(size.width() / 2, size.height() / 2));
    }
    window->show();
    window->raise();
    window->requestActivate();
    fadeOnboardingWindow(window, 1, fadeInDuration, QEasingCurve::OutCubic);
}

void OnboardingWindowController::releaseWindow() {
    window_ = nullptr;
    if (previousActivationPolicy_) {
        auto restore = std::move(*previousActivationPolicy_);
        previousActivationPolicy_.reset();
        if (restore) restore();
    }
    auto onClose = std::move(onClose_);
    onClose_ = nullptr;
    if (onClose) onClose();
}

void OnboardingWindowController::close() {
    if (!window_) return;
    dropWindow(window_);
    releaseWindow();
}

void OnboardingWindowController::closeWithFade(std::function<void()> completion) {
    if (!window_) {
        if (completion) completion();
        return;
    }
    if (auto* filter = onboardingCloseFilter(window_)) filter->detach();
    fadeOnboardingWindow(window_, 0, fadeOutDuration, QEasingCurve::InCubic);
    QPointer<OnboardingWindowController> self(this);
    clock_.schedule(std::chrono::milliseconds(static_cast<int>(fadeOutDuration * 1000)), qApp,
                    [self, completion = std::move(completion)] {
                        if (self && self->window_) self->dropWindow(self->window_);
                        if (self) self->releaseWindow();
                        if (completion) completion();
                    });
}

void OnboardingWindowController::bringToFront() {
    if (!window_) return;
    window_->show();
    window_->raise();
    window_->requestActivate();
}

QQuickWindow* OnboardingWindowController::window() const {
    return window_;
}

bool OnboardingWindowController::isVisible() const {
    return window_ && window_->isVisible();
}

void OnboardingWindowController::windowWillClose(QQuickWindow* window) {
    if (!window || window != window_) return;
    if (auto* filter = onboardingCloseFilter(window)) filter->detach();
    window->deleteLater();
    releaseWindow();
}

}  // namespace tessaline

#include "moc_OnboardingWindowController.cpp"
