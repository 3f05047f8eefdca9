import QtQuick
import TessalineUI

// A small light that breathes while its activity runs.
Rectangle {
    id: root
    property color tint: Colors.recordRed
    property bool isLive: false
    property real diameter: 10
    property bool isDim: false
    width: diameter
    height: diameter
    radius: diameter / 2
    color: tint
    opacity: !isLive ? 0.25 : (isDim ? 0.35 : 1)
    Accessible.name: qsTr("Recording")
    Behavior on opacity { QuickEase {} }
    SequentialAnimation on isDim {
        running: root.isLive && !Motion.prefersReducedMotion
        loops: Animation.Infinite
        PropertyAction { value: true }
        PauseAnimation { duration: 1100 }
        PropertyAction { value: false }
        PauseAnimation { duration: 1100 }
    }
    Rectangle {  // glow
        anchors.centerIn: parent
        width: parent.width * 2.1
        height: width
        radius: width / 2
        z: -1
        color: root.tint
        opacity: root.isLive ? 0.8 * 0.25 : 0
    }
}
