#pragma once

#include "platform/panel/PanelWindowing.h"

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

namespace tessaline {
class ClockSubscription;
}

namespace corvella {

class IndicatorModel;
class VoiceRecorder;

// The borderless floating window of the dictation indicator. It never takes the keyboard focus,
// floats above everything on every desktop, lets clicks through except while it shows a learned
// card or a notice, and places itself for what it shows on the screen where the user types.
class IndicatorPanel : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString material READ material NOTIFY materialChanged)
    Q_PROPERTY(bool recorderRestarting READ recorderRestarting NOTIFY recorderRestartingChanged)
    Q_PROPERTY(double level READ level NOTIFY levelChanged)
    Q_PROPERTY(QVariantList bands READ bands NOTIFY levelChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion NOTIFY reduceMotionChanged)
    Q_PROPERTY(double learnedUndoWidth READ learnedUndoWidth CONSTANT)
public:
    using CaretReader = std::function<std::optional<QRectF>()>;
    using LevelSource = std::function<double()>;
    // Low, middle and high band levels, 0…1.
    using BandsSource = std::function<std::vector<float>()>;
    using ScreenChooser = std::function<QScreen*()>;

    IndicatorPanel(IndicatorModel* model, std::unique_ptr<platform::PanelWindowing> windowing = {},
                   QObject* parent = nullptr);
    ~IndicatorPanel() override;

    // The recorder's engine-restart flag and input level feed the view.
    void attachRecorder(VoiceRecorder* recorder);
    void setLevelSource(LevelSource source) { levelSource_ = std::move(source); }
    void setBandsSource(BandsSource source) { bandsSource_ = std::move(source); }
    void setRecorderRestarting(bool restarting);
    // Where the text cursor is now (global coordinates); none when it cannot be read.
    void setCaretReader(CaretReader reader) { caretReader_ = std::move(reader); }
    // The screen the user works on, for panels without a caret (default: the one under the pointer).
    void setActiveScreenChooser(ScreenChooser chooser) { activeScreen_ = std::move(chooser); }

    void setLayout(PanelLayout layout);
    void show(PanelLayout layout);
    void hide();
    void reposition(const std::optional<QRectF>& caret, bool animated);
    void followCaret(const std::optional<QRectF>& caret);
    Q_INVOKABLE void setPointedAt(bool inside);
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

    QString material() const;
    bool recorderRestarting() const { return recorderRestarting_; }
    double level() const { return level_; }
    QVariantList bands() const { return bands_; }
    bool reduceMotion() const;

    // The learned card's width for the model's card on a screen (regular and semibold 12-point faces).
    double measuredLearnedWidth(const QScreen* screen) const;
    double learnedUndoWidth() const;
    static std::optional<IndicatorScreen> describe(const QScreen* screen);

signals:
    void materialChanged();
    void recorderRestartingChanged();
    void levelChanged();
    void reduceMotionChanged();

private:
    QScreen* targetScreen(const std::optional<QRectF>& caret) const;
    void setFrame(const QRect& frame, bool animate, bool sizeChanges);
    void setIgnoresMouse(bool ignores);
    void updateClock();
    void sampleLevel();

    IndicatorModel* model_;
    std::unique_ptr<platform::PanelWindowing> windowing_;
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<tessaline::ClockSubscription> clock_;
    QVariantAnimation* frameAnimation_ = nullptr;
    CaretReader caretReader_;
    LevelSource levelSource_;
    BandsSource bandsSource_;
    ScreenChooser activeScreen_;
    std::optional<QRectF> lastCaret_;
    PanelLayout layout_ = PanelLayout::compact;
    bool isPointedAt_ = false;
    bool ignoresMouse_ = true;
    bool recorderRestarting_ = false;
    bool preparedWindow_ = false;
    double level_ = 0;
    QVariantList bands_;
};

}  // namespace corvella
