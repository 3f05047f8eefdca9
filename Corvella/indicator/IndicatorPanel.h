#pragma once

#include "platform/panel/PanelWindowing.h"

#include "Corvella/indicator/IndicatorFeed.h"
#include "Corvella/indicator/IndicatorPanelGeometry.h"

#include <QObject>
#include <QRectF>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

class QQuickView;
class QScreen;
class QVariantAnimation;

namespace corvella {

// The borderless floating window of the dictation indicator. It never takes the keyboard focus,
// floats above everything on every desktop, lets clicks through except while it shows a learned
// card or a notice, and places itself for what it shows on the screen where the user types.
class IndicatorPanel : public IndicatorFeed {
    Q_OBJECT
public:
    using CaretReader = std::function<std::optional<QRectF>()>;
    using ScreenChooser = std::function<QScreen*()>;

    IndicatorPanel(IndicatorModel* model, std::unique_ptr<platform::PanelWindowing> windowing = {},
                   QObject* parent = nullptr);
    ~IndicatorPanel() override;

    // Where the text cursor is now (global coordinates); none when it cannot be read.
    void setCaretReader(CaretReader reader) { caretReader_ = std::move(reader); }
    // The screen the user works on, for panels without a caret (default: the one under the pointer).
    void setActiveScreenChooser(ScreenChooser chooser) { activeScreen_ = std::move(chooser); }
    bool hasActiveScreenChooser() const { return bool(activeScreen_); }

    void setLayout(PanelLayout layout);
    void show(PanelLayout layout);
    void hide();
    void reposition(const std::optional<QRectF>& caret, bool animated);
    void followCaret(const std::optional<QRectF>& caret);
    void setPointedAt(bool inside) override;
    void resetPointer();

    std::function<void(bool)> onPointerChange;

    PanelLayout layout() const { return layout_; }
    bool isVisible() const;
    bool isPointedAt() const { return isPointedAt_; }
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    std::optional<QRectF> lastCaret() const { return lastCaret_; }
    QRect frame() const;
    // The screen the panel stands on for its last caret; none without screens.
    QScreen* currentScreen() const { return targetScreen(lastCaret_); }
    QQuickView* window() const { return view_.get(); }

    // The learned card's width for the model's card on a screen (regular and semibold 12-point faces).
    double measuredLearnedWidth(const QScreen* screen) const;
    static std::optional<IndicatorScreen> describe(const QScreen* screen);

private:
    QScreen* targetScreen(const std::optional<QRectF>& caret) const;
    void setFrame(const QRect& frame, bool animate, bool sizeChanges);
    void setIgnoresMouse(bool ignores);
    void updateClock();

    std::unique_ptr<platform::PanelWindowing> windowing_;
    std::unique_ptr<QQuickView> view_;
    QVariantAnimation* frameAnimation_ = nullptr;
    CaretReader caretReader_;
    ScreenChooser activeScreen_;
    std::optional<QRectF> lastCaret_;
    PanelLayout layout_ = PanelLayout::compact;
    bool isPointedAt_ = false;
    bool ignoresMouse_ = true;
    bool preparedWindow_ = false;
};

}  // namespace corvella
