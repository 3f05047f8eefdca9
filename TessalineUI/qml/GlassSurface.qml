import QtQuick
import TessalineUI

// The glass of bars and composers: a translucent tinted fill (opaque when the glass is flat) with a
// one-point white hairline inside the edge.
Rectangle {
    property bool flat: Design.glassIsFlat
    color: flat ? Colors.windowBackground
                : (Colors.isDark ? Qt.rgba(0.16, 0.16, 0.17, 0.82) : Qt.rgba(0.97, 0.97, 0.98, 0.82))
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.1)
}
