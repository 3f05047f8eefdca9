import QtQuick

// A settings row whose trailing control is a shortcut picker.
SettingsRow {
    id: row
    property alias prefix: picker.prefix
    property alias choices: picker.choices
    property alias selection: picker.selection
    property alias noneTitle: picker.noneTitle
    signal picked(string value)
    systemImage: ""
    ShortcutPicker {
        id: picker
        anchors.verticalCenter: parent.verticalCenter
        onPicked: value => row.picked(value)
    }
}
