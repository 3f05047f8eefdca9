import QtQuick
import TessalineUI

// Only the outside of a drop shadow around a rounded shape, for translucent floating surfaces:
// the area under the surface stays clear, and the shadow is stronger below than above.
Item {
    id: root
    property real radius: 16
    Repeater {
        model: 8
        Rectangle {
            required property int index
            readonly property real spread: (index + 1) * 2
            x: -spread
            y: -spread + 8 * (index + 1) / 8
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: root.radius + spread
            color: "transparent"
            border.width: 2
            border.color: Qt.rgba(0, 0, 0, 0.5 * (1 - index / 8) / 4)
        }
    }
}
