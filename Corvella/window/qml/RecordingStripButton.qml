import QtQuick
import TessalineUI

// A round control beside the recording strip.
PressButton {
    id: button
    property string symbol
    property string label
    property color tint: "transparent"
    property bool isChip: false
    implicitWidth: 32
    implicitHeight: 32
    opacity: enabled ? 1 : 0.4
    Accessible.name: label
    hoverEnabled: true
    background: GlassSurface { visible: button.isChip; radius: 16 }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: button.symbol
            size: 15
            color: button.hovered && button.tint.a > 0 ? button.tint : (button.isChip || button.hovered ? Colors.primary : Colors.secondary)
        }
    }
}
