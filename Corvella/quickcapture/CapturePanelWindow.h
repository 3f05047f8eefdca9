#pragma once

#include "Corvella/quickcapture/CaptureController.h"

#include <memory>

namespace platform {
class PanelWindowing;
}

namespace corvella {
class OverlayPanel;
}

namespace corvella::quickcapture {

// The floating key panel of 580 x 400 that holds the capture view. It stays up when it loses the
// keyboard; Escape closes it.
class CapturePanelWindow final : public CapturePanelHost {
public:
    explicit CapturePanelWindow(CaptureController& controller,
                                std::unique_ptr<platform::PanelWindowing> windowing = {});
    ~CapturePanelWindow() override;

    void present() override;
    void close() override;
    bool isVisible() const override;
    OverlayPanel& overlay() { return *panel_; }

private:
    std::unique_ptr<OverlayPanel> panel_;
};

}  // namespace corvella::quickcapture
