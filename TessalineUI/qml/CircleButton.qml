import QtQuick
import TessalineUI
import QtQuick.Templates as T

// A round button of `diameter` on glass (tint, rim), a flat fill, or nothing.
T.AbstractButton {
    id: control
    property real diameter: 30
    property string surface: "glass"  // glass, fill, none
    property color tint: "transparent"
    property real rim: 0.2
    property color fill: Colors.accentFill
    property string symbol: ""
    property color symbolColor: Colors.primary

    implicitWidth: diameter
    implicitHeight: diameter
    font.pixelSize: diameter * 0.4
    font.weight: Font.DemiBold
    containmentMask: HitMask { item: control; round: true }
    background: Rectangle {
        radius: width / 2
        visible: control.surface !== "none"
        color: control.surface === "fill" ? control.fill
             : (control.tint.a > 0 ? control.tint : Qt.rgba(0.5, 0.5, 0.5, 0.25))
        border.width: control.surface === "glass" ? 1 : 0
        border.color: Qt.rgba(1, 1, 1, control.rim)
    }
    contentItem: Item {
        Symbol {
            anchors.centerIn: parent
            visible: control.symbol.length > 0
            name: control.symbol
            size: control.diameter * 0.4
            color: control.symbolColor
        }
        Text {
            anchors.centerIn: parent
            visible: control.symbol.length === 0
            text: control.text
            font: control.font
            color: control.symbolColor
            textFormat: Text.PlainText
        }
    }
    opacity: !enabled ? 0.4 : (down ? 0.75 : 1)
    Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
}
