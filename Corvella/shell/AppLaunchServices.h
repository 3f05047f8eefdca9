#pragma once

#include "Corvella/shell/LaunchServices.h"

namespace corvella {

// What this build has of the later subsystems: the dictation road, the key grabs of the
// application-wide shortcuts, and the dictation's launch chores.
class AppLaunchServices final : public LaunchServices {
public:
    std::unique_ptr<platform::GlobalKeyGrabber> makeKeyGrabber() override;
    std::unique_ptr<DictationControlling> makeDictationController(AppState& state) override;
    void restoreDuckedOutput() override;
    void adoptLeftoverDictations() override;
    void warmPostProcessing() override;
    bool isAccessibilityTrusted() override;

    static std::unique_ptr<LaunchServices> make() { return std::make_unique<AppLaunchServices>(); }
};

}  // namespace corvella
