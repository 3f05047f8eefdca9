import QtQuick
import TessalineUI

// How an activation mode is pressed: a hand that presses, or one that taps; double tap adds a ring
// over the fingertip that echoes the second tap.
Item {
    id: glyph
    property string mode: "holdToRecord"
    property real size: 15
    property color color: Colors.primary
    implicitWidth: size
    implicitHeight: size
    Accessible.ignored: true
    readonly property string handName: mode === "toggleRecording" ? "hand.rays.fill" : "hand.tap.fill"
    Symbol {
        anchors.fill: parent
        name: glyph.handName
        size: glyph.size
        color: glyph.color
    }
    Canvas {
        id: tapEcho
        objectName: "tapEcho"
        visible: glyph.mode === "doubleTapToStart"
        anchors.fill: parent
        onPaint: {
            const ctx = getContext("2d")
            ctx.reset()
            ctx.strokeStyle = glyph.color
            ctx.lineWidth = 0.054 * width
            ctx.lineCap = "round"
            ctx.beginPath()
            // From 140° round over the top to 360°, y pointing down.
            ctx.arc(0.302 * width, 0.262 * height, 0.27 * width, 140 * Math.PI / 180, 2 * Math.PI, false)
            ctx.stroke()
        }
        Connections {
            target: glyph
            function onColorChanged() { tapEcho.requestPaint() }
        }
    }
}
