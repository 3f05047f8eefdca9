import QtQuick
import TessalineUI

// The round tick of task and proposal rows: a 44-point tap square.
PressButton {
    id: control
    property bool isOn: false
    property color tint: Colors.accent
    visibleSize: 44
    implicitWidth: 44
    implicitHeight: 44
    contentItem: Item {
        Symbol {
            id: glyph
            anchors.centerIn: parent
            name: control.isOn ? "checkmark.circle.fill" : "circle"
            size: Typography.title2Size + 3
            color: control.isOn ? control.tint : Colors.secondary
            scale: 1
            Behavior on name {
                SequentialAnimation {
                    FluidAnimation { target: glyph; property: "scale"; to: 0.6; spring: Motion.make(0.15, 0.7) }
                    PropertyAction {}
                    FluidAnimation { target: glyph; property: "scale"; to: 1; spring: Motion.make(0.3, 0.7) }
                }
            }
        }
    }
}
