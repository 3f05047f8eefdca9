import QtQuick
import TessalineUI

// A capsule toast on the canvas colour, opaque under high contrast, then the glass edge.
Item {
    id: root
    property bool reduceTransparency: false
    readonly property real fillOpacity: reduceTransparency || Colors.appearance >= 2 ? 1 : 0.85
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Colors.canvas.r, Colors.canvas.g, Colors.canvas.b, root.fillOpacity)
    }
    GlassSurface { anchors.fill: parent; radius: height / 2; color: "transparent" }
}
