import QtQuick
import TessalineUI

// One application of a list: its icon, its name and a remove button.
Item {
    id: row
    property string bundleIdentifier: ""
    property string name: ""
    property string removeHelp: ""
    property bool dividerAbove: false
    signal remove()
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(24, label.implicitHeight) + 20
    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    AppIconView {
        id: icon
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        bundleIdentifier: row.bundleIdentifier
        size: 24
    }
    Text {
        id: label
        anchors { left: icon.right; leftMargin: 8; right: removeButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: row.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        font.pixelSize: Typography.body.size
        color: Colors.primary
    }
    RowActionButton {
        id: removeButton
        anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter }
        symbol: "minus.circle.fill"
        help: row.removeHelp
        accessibilityLabel: qsTr("Remove %1").arg(row.name)
        onClicked: row.remove()
    }
}
