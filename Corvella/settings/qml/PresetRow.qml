import QtQuick
import QtQuick.Controls
import TessalineUI

// One preset in the Rewriting list: opens the editor; deleting asks first.
Item {
    id: row
    property var preset: ({})
    property string keySymbol: ""
    property bool dividerAbove: false
    signal opened()
    signal deleted()
    width: parent ? parent.width : implicitWidth
    height: Math.max(label.implicitHeight, 24) + 20
    onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()
    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    AbstractButton {
        FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
        id: openButton
        x: 16
        y: 10
        width: row.width - 32 - trash.width - chevron.width - 16
        height: row.height - 20
        Accessible.role: Accessible.Button
        Accessible.name: row.preset.title
        onClicked: row.opened()
        contentItem: Item {
            PresetSymbol {
                id: tile
                anchors.verticalCenter: parent.verticalCenter
                symbol: row.preset.symbol
                name: row.preset.name
                size: 20
            }
            Column {
                id: label
                x: tile.width + 8
                width: parent.width - x - caps.width - 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    width: parent.width
                    text: row.preset.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Typography.body.size
                    color: Colors.primary
                }
                Text {
                    visible: row.preset.instruction.length > 0
                    width: parent.width
                    text: row.preset.instruction
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.caption.size
                    color: Colors.secondary
                    ToolTip.visible: instructionHover.hovered
                    ToolTip.text: row.preset.instruction
                    HoverHandler { id: instructionHover }
                }
            }
            ShortcutKeycaps {
                id: caps
                visible: row.preset.letter.length > 0
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                glyphs: [{text: row.keySymbol}, {text: row.preset.letter}]
                isProminent: true
                size: 18
            }
        }
    }
    RowActionButton {
        id: trash
        anchors.right: chevron.left
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        symbol: "trash"
        help: qsTr("Delete this preset")
        accessibilityLabel: qsTr("Delete %1").arg(row.preset.title)
        hoverTint: "#FF3B30"
        onClicked: confirm.open()
    }
    Symbol {
        id: chevron
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        name: "chevron.right"
        size: Typography.calloutSize
        color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.6)
    }
    ConfirmationDialog {
        id: confirm
        title: qsTr("Delete this preset?")
        message: qsTr("Its prompt and shortcut go with it. This can't be undone.")
        actionTitle: qsTr("Delete preset")
        cancelTitle: qsTr("Keep it")
        onConfirmed: row.deleted()
    }
}
