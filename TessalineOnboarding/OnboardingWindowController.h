#pragma once

#include "TessalineUtils/Clock.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <optional>

class QQuickWindow;

namespace tessaline {

// Hosts the onboarding's content in a window of its own, which makes the tray application a
// regular windowed one while it is up. Knows nothing of the content. Main thread.
class OnboardingWindowController : public QObject {
    Q_OBJECT
public:
    // The application's activation policy: `makeRegular` answers what to restore afterwards.
    struct Policy {
        std::function<std::function<void()>()> makeRegular;
    };
    // Builds the window with its content; none when the content could not be made.
    using Content = std::function<QQuickWindow*()>;

    explicit OnboardingWindowController(Policy policy = {}, Clock& clock = Clock::system(), QObject* parent = nullptr);
    ~OnboardingWindowController() override;

    static constexpr double fadeInDuration = 0.4;
    static constexpr double fadeOutDuration = 0.35;

    void show(QSize size, bool isDismissable, std::function<void()> onClose, const Content& content);
    void closeWithFade(std::function<void()> completion);
    void close();
    void bringToFront();
    bool isVisible() const;
    QQuickWindow* window() const;

    // The window is going away by its own close button.
    void windowWillClose(QQuickWindow* window);

private:
    void releaseWindow();
    void dropWindow(QQuickWindow* window);

    Policy policy_;
    Clock& clock_;
    QPointer<QQuickWindow> window_;
    std::optional<std::function<void()>> previousActivationPolicy_;
    std::function<void()> onClose_;
};

}  // namespace tessaline
