import QtQuick
import TessalineUI
import Corvella.Settings

SettingsPaneContainer {
    GeneralPaneModel { id: general }
    SettingValue {
        id: sharing
        key: "icloud_sync_enabled"
        defaultValue: true
    }
    SettingsGroup {
        title: qsTr("Startup")
        systemImage: "power"
        SettingsToggleRow {
            title: qsTr("Open Corvella at login")
            systemImage: "menubar.rectangle"
            isOn: general.launchAtLogin
            onToggled: on => general.launchAtLogin = on
        }
    }
    SettingsGroup {
        title: qsTr("Your other devices")
        systemImage: "arrow.triangle.2.circlepath"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Share with your other devices")
                subtitle: qsTr("Word replacements, languages, style and your total.")
                info: general.sharedFolder.length > 0
                      ? qsTr("Syncs through the folder you chose to share. Your dictation history never leaves this computer.")
                      : qsTr("Nothing is shared until you choose a folder that a sync tool keeps. Your dictation history never leaves this computer.")
                systemImage: "icloud"
                isOn: sharing.value
                onToggled: on => sharing.value = on
            }
            SettingsRow {
                title: qsTr("Shared folder")
                subtitle: general.sharedFolder.length > 0
                          ? general.sharedFolder
                          : qsTr("None chosen yet, so these settings stay on this computer. Pick a folder that Nextcloud, Syncthing or a mounted share keeps.")
                systemImage: "folder"
                RowActionButton {
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: general.canChooseSharedFolder
                    symbol: "folder.badge.plus"
                    title: qsTr("Choose\u2026")
                    help: general.canChooseSharedFolder ? qsTr("Choose the folder your sync tool keeps")
                                                        : qsTr("Your notes live in this folder; keep them on this computer first to choose another")
                    accessibilityLabel: qsTr("Choose the shared folder")
                    onClicked: general.chooseSharedFolder()
                }
            }
        }
    }
    SettingsGroup {
        title: qsTr("Setup")
        systemImage: "checklist"
        SettingsRow {
            title: qsTr("Run setup again")
            subtitle: qsTr("Walks through permissions, languages and your key again.")
            RowActionButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "arrow.clockwise"
                title: qsTr("Run setup\u2026")
                help: qsTr("Walk through setup again")
                accessibilityLabel: qsTr("Run setup")
                onClicked: SettingsEnvironment.presentOnboarding()
            }
        }
    }
}
