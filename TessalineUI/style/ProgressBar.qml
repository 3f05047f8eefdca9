import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A thin capsule track filled with the accent; an indeterminate bar sweeps a short segment.
T.ProgressBar {
    id: control
    implicitWidth: 160
    implicitHeight: 6
    contentItem: Item {
        clip: true
        Rectangle {
            id: fill
            height: parent.height
            radius: height / 2
            color: Colors.accentFill
            width: control.indeterminate ? parent.width * 0.3 : parent.width * control.visualPosition
            NumberAnimation on x {
                running: control.indeterminate && control.visible
                from: -fill.width
                to: control.width
                duration: 1100
                loops: Animation.Infinite
            }
        }
    }
    background: Rectangle {
        implicitHeight: 6
        radius: height / 2
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
}
