import QtQuick
import TessalineUI

// A labelled row with trailing content (a control, a button, a value) and optional shortcut caps.
Item {
    id: row
    property string title: ""
    property string subtitle: ""
    property string info: ""
    property string systemImage: ""
    // Key caps before the trailing content: [{symbol: name} or {text: "K"}].
    property var shortcut: null
    property bool isShortcutProminent: true
    // Set by a row stack: a divider above every visible row but the first.
    property bool dividerAbove: false
    default property alias trailing: trailingRow.data
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(label.implicitHeight, trailingRow.implicitHeight) + 20
    onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()

    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    SettingsRowLabel {
        id: label
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - 32 - trailingRow.width - 8
        title: row.title
        subtitle: row.subtitle
        info: row.info
        systemImage: row.systemImage
    }
    Row {
        id: trailingRow
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        ShortcutKeycaps {
            visible: row.shortcut !== null && row.shortcut !== undefined
            anchors.verticalCenter: parent.verticalCenter
            glyphs: row.shortcut || []
            isProminent: row.isShortcutProminent
            size: 18
        }
    }
}
