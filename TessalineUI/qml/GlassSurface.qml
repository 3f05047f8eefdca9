import QtQuick
import TessalineUI

// The glass of bars and composers: a tinted fill (the window's own colour when the glass is flat)
// with a one-point white hairline inside the edge. Nothing blurs what lies behind it, so the fill is
// opaque: see-through, card text scrolling under a floating bar reads through its label.
Rectangle {
    property bool flat: Design.glassIsFlat
    color: flat ? Colors.windowBackground
                : (Colors.isDark ? Qt.rgba(0.16, 0.16, 0.17, 1) : Qt.rgba(0.97, 0.97, 0.98, 1))
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.1)
}
