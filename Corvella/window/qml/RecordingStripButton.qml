import QtQuick
import QtQuick.Controls as C
import TessalineUI

// A round control beside or inside the recording strip: a free-standing glass circle (chip) or a
// plain symbol whose hover colour also fills a faint circle behind it.
PressButton {
    id: button
    property string symbol
    property string label
    property string help
    property color tint: "transparent"
    property bool isChip: false
    readonly property color hoverColor: tint.a > 0 ? tint : Colors.primary
    implicitWidth: 32
    implicitHeight: 32
    opacity: enabled ? 1 : 0.4
    Accessible.name: label
    hoverEnabled: true
    C.ToolTip.visible: help.length > 0 && hovered
    C.ToolTip.text: help
    background: Item {
        GlassSurface { visible: button.isChip; anchors.fill: parent; radius: 16 }
        Rectangle {
            visible: !button.isChip
            anchors.fill: parent
            radius: width / 2
            color: Qt.rgba(button.hoverColor.r, button.hoverColor.g, button.hoverColor.b, button.hovered ? 0.14 : 0)
            Behavior on color { FluidColorAnimation { spring: Motion.make(0.15, 1.0) } }
        }
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 15
            color: button.isChip ? (button.hovered && button.tint.a > 0 ? button.tint : Colors.primary)
                                 : (button.hovered ? button.hoverColor : Colors.secondary)
        }
    }
}
