import QtQuick
import TessalineUI

// The round arrow button at the end of a composer.
PressButton {
    id: control
    property string systemImage: "arrow.up"
    property string label: ""
    property bool isEnabled: true
    enabled: isEnabled
    visibleSize: 30
    implicitWidth: 30
    implicitHeight: 30
    Accessible.name: label
    background: Rectangle {
        radius: 15
        color: control.isEnabled ? Colors.accentFill : Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.18)
        Behavior on color { FluidColorAnimation { spring: Motion.make(0.15, 0.8) } }
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            name: control.systemImage
            size: 14
            color: control.isEnabled ? "white" : Colors.secondary
        }
    }
}
