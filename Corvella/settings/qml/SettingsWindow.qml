import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Settings

// The settings window: the sidebar and the chosen page's pane.
Window {
    id: window
    readonly property SettingsState settings: SettingsEnvironment.settings
    width: 680
    height: 760
    minimumWidth: 680
    minimumHeight: 760
    title: settings ? settings.selectedTitle : ""
    color: Colors.windowBackground

    RowLayout {
        anchors.fill: parent
        spacing: 0
        SettingsSidebar {
            Layout.preferredWidth: 204
            Layout.minimumWidth: 204
            Layout.maximumWidth: 204
            Layout.fillHeight: true
            settings: window.settings
        }
        SettingsDetail {
            Layout.fillWidth: true
            Layout.fillHeight: true
            page: window.settings ? window.settings.selectedPage : ""
        }
    }
}
