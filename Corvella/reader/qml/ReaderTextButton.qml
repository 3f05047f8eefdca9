import QtQuick
import TessalineUI

// The reader's quiet button: a symbol and a title, secondary until hovered.
PressButton {
    id: control
    property string symbol: ""
    property string title: ""
    Accessible.name: title
    hoverEnabled: true
    HoverHandler { id: hover }
    opacity: enabled ? 1 : 0.4
    readonly property color tint: hover.hovered ? Colors.primary : Colors.secondary
    contentItem: Row {
        spacing: 4
        Symbol { anchors.verticalCenter: parent.verticalCenter; name: control.symbol; size: 13; color: control.tint }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: control.title
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: control.tint
        }
    }
}
