import QtQuick
import TessalineUI

// The design's small spinner: eight dots fading round a circle, turning while `running`.
Item {
    id: root
    property bool running: true
    property color color: Colors.secondary
    implicitWidth: 16
    implicitHeight: 16
    Accessible.role: Accessible.Animation
    Accessible.name: qsTr("Working")

    Item {
        id: dots
        anchors.fill: parent
        Repeater {
            model: 8
            delegate: Rectangle {
                required property int index
                readonly property real side: Math.max(2, root.width / 6)
                width: side
                height: side
                radius: side / 2
                color: root.color
                opacity: 0.2 + 0.8 * index / 7
                x: root.width / 2 - side / 2 + (root.width / 2 - side / 2) * Math.cos(index * Math.PI / 4)
                y: root.height / 2 - side / 2 + (root.height / 2 - side / 2) * Math.sin(index * Math.PI / 4)
            }
        }
        RotationAnimator on rotation {
            running: root.running && root.visible
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
        }
    }
}
