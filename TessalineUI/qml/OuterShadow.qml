import QtQuick
import TessalineUI

// Only the outside of a drop shadow around a rounded shape, for translucent floating surfaces:
// the area under the surface stays clear, and the shadow is stronger below than above.
Item {
    id: root
    property real radius: 16
    // How far the shadow reaches, how far down it falls, and how dark it is at the edge (× 4).
    property real blur: 16
    property real drop: 8
    property real strength: 0.5
    Repeater {
        model: 8
        Rectangle {
            required property int index
            readonly property real ring: root.blur / 8
            readonly property real spread: (index + 1) * ring
            x: -spread
            y: -spread + root.drop * (index + 1) / 8
            width: root.width + 2 * spread
            height: root.height + 2 * spread
            radius: root.radius + spread
            color: "transparent"
            border.width: ring
            border.color: Qt.rgba(0, 0, 0, root.strength * (1 - index / 8) / 4)
        }
    }
}
