import QtQuick
import QtQuick.Controls
import TessalineUI

// A row with an on/off switch; shortcut caps are lit while it is on.
SettingsRow {
    id: row
    property bool isOn: false
    signal toggled(bool on)
    isShortcutProminent: isOn
    Switch {
        id: toggle
        anchors.verticalCenter: parent.verticalCenter
        checked: row.isOn
        palette.highlight: Colors.accent
        Accessible.name: row.title
        onToggled: {
            row.toggled(checked)
            checked = Qt.binding(() => row.isOn)
        }
    }
}
