import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The design's small spinner: eight fading spokes turning in steps.
T.BusyIndicator {
    id: control
    implicitWidth: 20
    implicitHeight: 20
    padding: 0
    contentItem: Item {
        id: wheel
        implicitWidth: 20
        implicitHeight: 20
        opacity: control.running ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }
        Repeater {
            model: 8
            Rectangle {
                required property int index
                x: (wheel.width - width) / 2
                width: Math.max(1.5, wheel.width * 0.1)
                height: wheel.height * 0.28
                radius: width / 2
                color: Colors.secondary
                opacity: 0.25 + 0.75 * (index / 7)
                transform: Rotation {
                    origin.x: width / 2
                    origin.y: wheel.height / 2
                    angle: index * 45
                }
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: control.running && control.visible
        }
    }
}
