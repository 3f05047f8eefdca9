#pragma once

#include "Corvella/calls/CallPromptController.h"
#include "platform/panel/PanelWindowing.h"

#include <QObject>
#include <QRect>
#include <functional>
#include <memory>

class QQuickView;
class QScreen;

namespace corvella::calls {

// The borderless window of the offer: 504 x 128 with the card inside a transparent margin, at the top
// right of the active screen, above other windows on every desktop, and never given the keyboard focus.
class CallPromptPanel final : public QObject, public CallPromptPresenter {
    Q_OBJECT
public:
    using ScreenChooser = std::function<QScreen*()>;
    CallPromptPanel(CallPromptModel& model, std::function<void()> onRecord, std::function<void()> onDismiss,
                    std::unique_ptr<platform::PanelWindowing> windowing = {}, ScreenChooser screen = {},
                    QObject* parent = nullptr);
    ~CallPromptPanel() override;

    void present() override;
    void orderOut() override;
    Q_INVOKABLE void record();
    Q_INVOKABLE void dismiss();

    QQuickView* window() const { return view_.get(); }
    // The panel's frame for a visible frame: the card 12 from its right edge and 8 below its top.
    static QRect frameFor(const QRect& visibleFrame);

private:
    CallPromptModel& model_;
    std::function<void()> onRecord_;
    std::function<void()> onDismiss_;
    std::unique_ptr<platform::PanelWindowing> windowing_;
    ScreenChooser screen_;
    std::unique_ptr<QQuickView> view_;
    bool prepared_ = false;
};

// Makes "import Corvella.Calls" available (and registers the C++ types once).
void registerCallsQml();

}  // namespace corvella::calls
