import QtQuick
import TessalineUI

// The record control's drawing: a glass disc, a ring, and a red mark (disc idle, rounded square
// recording, spinner busy).
Item {
    id: root
    property bool isRecording: false
    property real diameter: 46
    property bool isListening: true
    property bool isBusy: false
    property bool isPressed: false
    property bool isHovering: false
    readonly property real ringWidth: Math.max(0.06 * diameter, 2)
    readonly property real gap: Math.max(0.05 * diameter, 2)
    readonly property color ringColor: Colors.isDark ? Qt.rgba(1, 1, 1, 0.92) : Qt.rgba(0, 0, 0, 0.18)
    readonly property real markSide: isRecording ? 0.4 * diameter : diameter - 2 * (ringWidth + gap)
    width: diameter
    height: diameter

    GlassSurface { anchors.fill: parent; radius: width / 2; border.width: 0 }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: root.ringWidth
        border.color: root.ringColor
    }
    Rectangle {
        id: mark
        anchors.centerIn: parent
        visible: !root.isBusy
        width: root.markSide
        height: root.markSide
        radius: root.isRecording ? 0.2 * root.markSide : root.markSide / 2
        color: Colors.recordRed
        opacity: root.isRecording && !root.isListening ? 0.45 : 1
        Behavior on width { FluidAnimation { spring: Motion.make(0.25, 0.9) } }
        Behavior on height { FluidAnimation { spring: Motion.make(0.25, 0.9) } }
        Behavior on radius { FluidAnimation { spring: Motion.make(0.25, 0.9) } }
        Behavior on opacity { QuickEase {} }
        Rectangle {  // pressed darkens, hover lightens
            anchors.fill: parent
            radius: parent.radius
            color: root.isPressed ? "black" : "white"
            opacity: root.isPressed ? 0.08 : (root.isHovering ? 0.06 : 0)
        }
    }
    Item {
        id: spinner
        anchors.centerIn: parent
        visible: root.isBusy
        width: root.diameter > 60 ? 20 : 14
        height: width
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(root.ringColor.r, root.ringColor.g, root.ringColor.b, 0.3)
        }
        Rectangle {
            width: 4; height: 4; radius: 2
            x: parent.width / 2 - 2
            color: root.ringColor
        }
        RotationAnimation on rotation {
            running: root.isBusy && !Motion.prefersReducedMotion
            from: 0; to: 360; duration: 900; loops: Animation.Infinite
        }
    }
}
