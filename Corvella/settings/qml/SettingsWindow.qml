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

    Shortcut {
        sequences: ["Ctrl+W"]
        onActivated: window.close()
    }

    // Keys no control took: Escape leaves a text field, otherwise closes the window; the arrows
    // with nothing focused go to the sidebar.
    function handleKey(event) {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier) return
        const focused = window.activeFocusItem
        const typing = focused !== null && focused.hasOwnProperty("cursorPosition") && !focused.readOnly
        switch (event.key) {
        case Qt.Key_Escape:
            if (!typing) window.close()
            else if (focused.objectName === "settingsSearch") sidebar.focusRows()
            else focused.focus = false
            break
        case Qt.Key_Up:
        case Qt.Key_Down:
            if (focused !== keys) return
            sidebar.focusRows()
            break
        default:
            return
        }
        event.accepted = true
    }

    FocusScope {
        id: keys
        objectName: "settingsKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => window.handleKey(event)

        RowLayout {
            anchors.fill: parent
            spacing: 0
            SettingsSidebar {
                id: sidebar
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
}
