import QtQuick
import TessalineUI
import QtQuick.Controls as C
import QtQuick.Templates as T

// One sidebar row: symbol, title, a "Move" hint while a note is dragged over it, and its count.
T.AbstractButton {
    id: row
    property string rowTitle
    property string systemImage
    property color symbolTint: Colors.secondary
    property int rowCount: -1
    property bool isSelected: false
    property bool isDropTarget: false
    property bool iconOnly: false
    // The row is the sidebar's current one while the sidebar has the keyboard.
    property bool showsFocusRing: false
    implicitHeight: 30
    focusPolicy: Qt.NoFocus
    Accessible.name: rowTitle
    Accessible.selected: isSelected
    C.ToolTip.visible: hovered
    C.ToolTip.delay: 600
    C.ToolTip.text: rowTitle

    hoverEnabled: true

    // Each state fills its own layer on its own spring: a new selection glides (0.4 s), a drag over
    // the row tracks snappily, the pointer's hover is quick; reduced motion makes every change immediate.
    // A layer is hidden while clear: a window's first frame would draw the corners of each.
    background: Item {
        objectName: "rowFill"
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
            opacity: row.hovered && !row.isSelected && !row.isDropTarget ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 1.0) } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(Colors.accentText.r, Colors.accentText.g, Colors.accentText.b, Colors.isDark ? 0.24 : 0.13)
            opacity: row.isSelected && !row.isDropTarget ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.22)
            opacity: row.isDropTarget ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.86) } }
        }
        Rectangle {
            anchors.fill: parent
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(Colors.accentText.r, Colors.accentText.g, Colors.accentText.b, 0.22)
            opacity: row.isSelected ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
        }
    }

    FocusRing { shown: row.showsFocusRing }

    contentItem: Item {
        implicitHeight: 18
        Symbol {
            id: icon
            width: 18
            height: 18
            x: row.iconOnly ? (parent.width - width) / 2 : 8
            anchors.verticalCenter: parent.verticalCenter
            name: row.systemImage
            size: 15
            color: row.symbolTint
        }
        Text {
            visible: !row.iconOnly
            anchors.left: icon.right
            anchors.leftMargin: 8
            anchors.right: trailing.left
            anchors.rightMargin: 4
            anchors.verticalCenter: parent.verticalCenter
            text: row.rowTitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: 13
            font.weight: row.isSelected ? Font.Medium : Font.Normal
            color: row.isSelected ? Colors.primary : Colors.secondary
        }
        Row {
            id: trailing
            visible: !row.iconOnly
            spacing: 6
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            Text {
                visible: row.isDropTarget
                text: qsTr("Move")
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Colors.accent
            }
            Text {
                visible: row.rowCount > 0
                text: Number(row.rowCount).toLocaleString(Qt.locale(), "f", 0)
                font.pixelSize: 11
                font.weight: Font.Medium
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
            }
        }
    }
}
