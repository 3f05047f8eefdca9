import QtQuick
import QtQuick.Controls
import TessalineUI

// One page in the settings sidebar: icon tile and title; the selected row is filled.
AbstractButton {
    id: row
    property string page: ""
    property string title: ""
    property string symbol: ""
    property color tint: Colors.accent
    property bool isSelected: false
    // The row is the sidebar's current one while the sidebar has the keyboard.
    property bool showsFocusRing: false
    width: parent ? parent.width : implicitWidth
    padding: 0
    leftPadding: 8
    rightPadding: 8
    topPadding: 6
    bottomPadding: 6
    focusPolicy: Qt.NoFocus
    Accessible.role: Accessible.PageTab
    Accessible.name: title
    Accessible.selectable: true
    Accessible.selected: isSelected
    background: Rectangle {
        radius: 6
        color: !row.isSelected ? "transparent" : (Colors.isDark ? Qt.rgba(1, 1, 1, 0.12) : Qt.rgba(0, 0, 0, 0.08))
        FocusRing { shown: row.showsFocusRing }
    }
    contentItem: Row {
        spacing: 8
        SidebarIcon {
            anchors.verticalCenter: parent.verticalCenter
            systemImage: row.symbol
            color: row.tint
            size: 20
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: row.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.body.size
            font.weight: row.isSelected ? Font.Medium : Font.Normal
            color: row.isSelected ? Colors.primary : Colors.secondary
        }
    }
}
