import QtQuick
import TessalineUI

// The capsule buttons of the overlay panels.
PressButton {
    id: control
    property bool prominent: false
    implicitHeight: 28
    implicitWidth: label.implicitWidth + 24
    background: Rectangle {
        radius: height / 2
        color: control.prominent && control.enabled ? Colors.accentFill
             : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, control.enabled ? 0.1 : 0.06)
    }
    contentItem: Text {
        id: label
        text: control.text
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font.pixelSize: Typography.calloutSize
        font.weight: control.prominent ? Font.DemiBold : Font.Medium
        color: control.prominent && control.enabled ? "white" : (control.enabled ? Colors.primary : Colors.secondary)
    }
}
