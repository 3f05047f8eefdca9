#pragma once

#include "Corvella/dictation/VoiceSettings.h"
#include "Corvella/indicator/IndicatorPlacement.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <functional>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// What a letter armed for the running dictation shows on the indicator's badge.
struct IndicatorArmed {
    enum class Kind { language, translation, preset };
    Kind kind = Kind::language;
    QString label;  // the language or target label, or the preset's name
    std::optional<QString> symbol;
    bool operator==(const IndicatorArmed&) const = default;
};

// A learned correction on the indicator's card; each side is shortened past 24 characters.
struct IndicatorLearned {
    QString original;
    QString corrected;
    static IndicatorLearned make(const QString& original, const QString& corrected);
    bool operator==(const IndicatorLearned&) const = default;
};

struct IndicatorNotice {
    QString symbol;
    QString message;
    std::optional<QString> action;
    static IndicatorNotice failed();
    static IndicatorNotice undone(const QString& phrase);
    bool operator==(const IndicatorNotice&) const = default;
};

enum class IndicatorLayout { compact, preview, notice, learned };

class VoiceRecorder;

// The dictation's side of the floating indicator: its observable model and the few panel moves the
// controller makes. This base keeps the model and has no window; the indicator subsystem replaces
// the panel moves with its own panel. A notice shown without a window is written to the log.
class DictationIndicator : public QObject {
    Q_OBJECT
public:
    explicit DictationIndicator(QObject* parent = nullptr);
    ~DictationIndicator() override;

    SessionState state() const { return state_; }
    void setState(SessionState v);
    const std::optional<IndicatorArmed>& armed() const { return armed_; }
    void setArmed(const std::optional<IndicatorArmed>& v);
    const std::optional<IndicatorLearned>& learned() const { return learned_; }
    void setLearned(const std::optional<IndicatorLearned>& v);
    const std::optional<IndicatorNotice>& notice() const { return notice_; }
    void setNotice(const std::optional<IndicatorNotice>& v);
    const QString& preview() const { return preview_; }
    void setPreview(const QString& v);
    bool isCapturing() const { return isCapturing_; }
    void setCapturing(bool v);
    // The speech model is not in memory yet: the words come once it is.
    bool isModelLoading() const { return isModelLoading_; }
    void setModelLoading(bool v);
    bool isPointedAt() const { return isPointedAt_; }
    void setPointedAt(bool v);

    // Set by the controller; the indicator's controls call them.
    std::function<void()> undoLearned;
    std::function<void()> dismissLearned;
    std::function<void()> noticeAction;
    std::function<void()> dismissNotice;

    // The panel. `ensurePanel` creates it on first use; the others do nothing without one.
    bool hasPanel() const { return hasPanel_; }
    void ensurePanel();
    IndicatorLayout layout() const { return layout_; }
    virtual void setLayout(IndicatorLayout layout);
    virtual void setIgnoresMouseEvents(bool ignores);
    bool ignoresMouseEvents() const { return ignoresMouse_; }
    virtual void resetPointer();
    const std::optional<QRectF>& lastCaret() const { return lastCaret_; }
    virtual void setLastCaret(const std::optional<QRectF>& caret);
    virtual void reposition(const std::optional<QRectF>& caret, bool animated);
    // Moves beside a new caret unless it stayed within 4 points; nothing while hidden.
    virtual void followCaret(const std::optional<QRectF>& caret);
    virtual void orderFront();
    virtual void orderOut();
    bool isVisible() const { return visible_; }
    std::function<void(bool pointerInside)> onPointerChange;

    // The placement in force for the panel's screen; without a screen the built-in display's choice.
    virtual IndicatorPlacement placement(const tessaline::Preferences& prefs) const;

    // The recorder whose level and restarts a panel shows; called once by the controller.
    virtual void attachRecorder(VoiceRecorder* recorder);

signals:
    void stateChanged();
    void armedChanged();
    void learnedChanged();
    void noticeChanged();
    void previewChanged();
    void isCapturingChanged();
    void isModelLoadingChanged();
    void isPointedAtChanged();

protected:
    virtual void createPanel() {}

private:
    SessionState state_ = SessionState::idle;
    std::optional<IndicatorArmed> armed_;
    std::optional<IndicatorLearned> learned_;
    std::optional<IndicatorNotice> notice_;
    QString preview_;
    bool isCapturing_ = false;
    bool isModelLoading_ = false;
    bool isPointedAt_ = false;
    bool hasPanel_ = false;
    IndicatorLayout layout_ = IndicatorLayout::compact;
    bool ignoresMouse_ = true;
    std::optional<QRectF> lastCaret_;
    bool visible_ = false;
};

}  // namespace corvella
