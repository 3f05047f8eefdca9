#pragma once

#include "Corvella/dictation/DictationIndicator.h"

#include <functional>
#include <memory>

namespace platform {
class PanelWindowing;
}

namespace corvella {

class IndicatorModel;
class IndicatorPanel;

// The dictation's indicator with a real floating window: the seam's values are mirrored into the
// indicator's model, and its panel moves drive the indicator's panel.
class PanelDictationIndicator final : public DictationIndicator {
    Q_OBJECT
public:
    using WindowingFactory = std::function<std::unique_ptr<platform::PanelWindowing>()>;

    // No factory: the desktop's own windowing.
    explicit PanelDictationIndicator(WindowingFactory windowing = {}, QObject* parent = nullptr);
    ~PanelDictationIndicator() override;

    IndicatorModel& model() const { return *model_; }
    // None until the controller first asks for the panel.
    IndicatorPanel* panel() const { return panel_.get(); }

    void setLayout(IndicatorLayout layout) override;
    void resetPointer() override;
    void reposition(const std::optional<QRectF>& caret, bool animated) override;
    void followCaret(const std::optional<QRectF>& caret) override;
    void orderFront() override;
    void orderOut() override;
    IndicatorPlacement placement(const tessaline::Preferences& prefs) const override;
    void attachRecorder(VoiceRecorder* recorder) override;

protected:
    void createPanel() override;

private:
    void mirrorIntoModel();

    WindowingFactory windowing_;
    std::unique_ptr<IndicatorModel> model_;
    std::unique_ptr<IndicatorPanel> panel_;
    VoiceRecorder* recorder_ = nullptr;
};

}  // namespace corvella
