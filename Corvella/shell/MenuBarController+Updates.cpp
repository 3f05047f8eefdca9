#include "Corvella/shell/MenuBarController.h"

#include <QAction>
#include <QMenu>

namespace corvella {

void MenuBarController::addUpdateItem(QMenu* menu, QAction* before) {
    Updater* updater = services_.updater();
    if (!updater) return;
    const std::optional<QString> staged = updater->stagedVersion();
    const std::optional<ReleaseInfo>& available = state_.availableUpdate();
    QAction* item = nullptr;
    // A check that found an update, scheduled or asked for, shows here until the update is in.
    if (staged && !staged->isEmpty()) {
        item = addItem(menu, tr("Restart to Finish Updating"), "system-reboot",
                       &MenuBarController::restartToFinishUpdating);
    } else if (available) {
        item = addItem(menu, tr("Download Update %1\u2026").arg(available->version), "software-update-available",
                       &MenuBarController::downloadUpdate);
    }
    if (!item) return;
    menu->removeAction(item);
    menu->insertAction(before, item);
}

void MenuBarController::downloadUpdate() {
    Updater* updater = services_.updater();
    const std::optional<ReleaseInfo> release = state_.availableUpdate();
    if (!updater || !release) return;
    updater->download(*release);
    updater->showUpdatePanel();
}

void MenuBarController::restartToFinishUpdating() {
    if (Updater* updater = services_.updater()) updater->relaunchNow();
}

}  // namespace corvella
