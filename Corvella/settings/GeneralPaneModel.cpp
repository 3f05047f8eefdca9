#include "Corvella/settings/GeneralPaneModel.h"

#include "Corvella/notes/NotesLocation.h"
#include "Corvella/settings/SettingsEnvironment.h"
#include "TessalineUtils/Logging.h"
#include "TessalineUtils/Preferences.h"
#include "TessalineUtils/SettingsKey.h"
#include "platform/loginitem/LoginItem.h"

CORVELLA_LOG(lcGeneralPane, "GeneralPane")

namespace corvella {

namespace {
QString key() {
    return tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::launchAtLogin);
}
}  // namespace

GeneralPaneModel::GeneralPaneModel(QObject* parent) : QObject(parent) {
    askForFolder = &NotesLocations::askForFolder;
    connect(&tessaline::Preferences::standard(), &tessaline::Preferences::changed, this, [this](const QString& k) {
        if (k == key()) emit launchAtLoginChanged();
        if (k == tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesCloudContainer) ||
            k == tessaline::SettingsKeys::rawValue(tessaline::SettingsKey::notesLocation))
            emit sharedFolderChanged();
    });
}

QString GeneralPaneModel::sharedFolder() const {
    return NotesLocations::syncedFolder();
}

bool GeneralPaneModel::canChooseSharedFolder() const {
    // The notes do not move between two synced folders: they would be left behind in the old one.
    return NotesLocations::inUse(tessaline::Preferences::standard()) != NotesLocation::iCloud;
}

bool GeneralPaneModel::chooseSharedFolder() {
    return canChooseSharedFolder() && NotesLocations::chooseSyncedFolder(tessaline::Preferences::standard(), askForFolder);
}

bool GeneralPaneModel::launchAtLogin() const {
    return tessaline::Preferences::standard().boolValue(key(), false);
}

void GeneralPaneModel::setLaunchAtLogin(bool on) {
    if (on == launchAtLogin()) return;
    tessaline::Preferences& prefs = tessaline::Preferences::standard();
    prefs.setValue(key(), on);
    SettingsEnvironment* environment = SettingsEnvironment::current();
    platform::LoginItem* item = environment ? environment->actions().loginItem.get() : nullptr;
    if (!item) return;
    const std::optional<QString> failure = on ? item->registerItem() : item->unregisterItem();
    if (!failure) return;
    qCCritical(lcGeneralPane, "Could not %s the login item: %s", on ? "add" : "remove", qUtf8Printable(*failure));
    // The correction is written straight to the store, so it never reaches the login item.
    prefs.setValue(key(), !on);
}

}  // namespace corvella

#include "moc_GeneralPaneModel.cpp"
