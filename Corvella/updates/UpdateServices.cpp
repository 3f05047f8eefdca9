#include "Corvella/updates/UpdateServices.h"

#include "Corvella/shell/AppState.h"
#include "TessalineUpdateUI/UpdatePanelWindowController.h"
#include "TessalineUtils/BundleInfo.h"
#include "TessalineUtils/QuitSequence.h"
#include "platform/desktop/OpenExternally.h"
#include "platform/packages/PackageKitInstaller.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QWindow>

namespace corvella {

bool nothingInFlight(const AppState& state, MeetingRecorder* recorder, TranscriptionQueue* queue) {
    if (state.sessionState() != SessionState::idle) return false;
    if (!recorder || recorder->phase() != MeetingRecorder::Phase::idle) return false;
    if (queue && queue->isRunning()) return false;
    const auto windows = QGuiApplication::topLevelWindows();
    return std::none_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
}

tessaline::UpdatePanelCopy applicationPanelCopy(bool canInstallItself) {
    auto copy = tessaline::UpdatePanelCopy::standard(QStringLiteral("Corvella"));
    copy.readySubtitle = QCoreApplication::translate("UpdatePanel", "Ready, installs at the next quiet moment");
    copy.install = canInstallItself ? QCoreApplication::translate("UpdatePanel", "Download and Restart")
                                    : QCoreApplication::translate("UpdatePanel", "Download in Your Browser");
    return copy;
}

struct ApplicationUpdates::Parts {
    QNetworkAccessManager network;
    platform::PackageKitInstaller packages;
};

ApplicationUpdates::ApplicationUpdates(CorvellaUpdater::Settings settings) : parts_(std::make_unique<Parts>()) {
    CorvellaUpdater::Environment env;
    env.transport = UpdateChecker::networkTransport(&parts_->network);
    env.packages = &parts_->packages;
    env.openURL = [](const QUrl& url) { platform::openExternally(url); };
    env.quit = [] {
        tessaline::QuitSequence::quit(QStringLiteral("the installed update starts in our place"));
    };
    env.showPanel = [this](tessaline::UpdateInstallController&) { panel().show(); };
    updater_ = std::make_unique<CorvellaUpdater>(std::move(settings), tessaline::BundleInfo::main().shortVersion(),
                                                 std::move(env));
}

ApplicationUpdates::~ApplicationUpdates() = default;

std::unique_ptr<ApplicationUpdates> ApplicationUpdates::makeIfConfigured() {
    auto settings = CorvellaUpdater::settingsFromConfiguration();
    if (!settings) return nullptr;
    return std::unique_ptr<ApplicationUpdates>(new ApplicationUpdates(std::move(*settings)));
}

tessaline::UpdatePanelWindowController& ApplicationUpdates::panel() {
    if (!panel_) {
        auto& controller = updater_->controller();
        panel_ = std::make_unique<tessaline::UpdatePanelWindowController>(
            controller, tessaline::BundleInfo::main().shortVersion(), tessaline::UpdatePanelPalette::standard(),
            tessaline::UpdatePanelMetrics::standard(), applicationPanelCopy(controller.canInstallItself()),
            [](const QUrl& url) { platform::openExternally(url); });
    }
    return *panel_;
}

}  // namespace corvella
