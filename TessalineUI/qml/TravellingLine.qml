import QtQuick
import TessalineUI

// A soft blue segment sliding across `trackWidth` while something is thinking; at rest in the
// middle under reduced motion. The host clips it to the track.
Item {
    id: root
    property real trackWidth: 332
    property real offset: -0.4
    readonly property bool still: Motion.prefersReducedMotion
    width: trackWidth * 0.4
    height: 1
    x: trackWidth * offset
    opacity: still ? 0.6 : 1
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: "transparent" }
            GradientStop { position: 0.5; color: Qt.rgba(Colors.sky.r, Colors.sky.g, Colors.sky.b, 0.9) }
            GradientStop { position: 1; color: "transparent" }
        }
    }
    NumberAnimation on offset {
        id: travel
        running: false
        from: -0.4; to: 1.0; duration: 1400; loops: Animation.Infinite
    }
    Component.onCompleted: {
        if (still) offset = 0.3
        else travel.start()
    }
}
