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
                info: qsTr("Syncs through the folder you chose to share. Your dictation history never leaves this computer.")
                systemImage: "icloud"
                isOn: sharing.value
                onToggled: on => sharing.value = on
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
