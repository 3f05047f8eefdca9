import QtQuick
import TessalineUI

// The plate behind an overlay panel's whole content.
Rectangle {
    property bool flat: Design.glassIsFlat
    radius: 26
    color: flat ? Colors.windowBackground
                : (Colors.isDark ? Qt.rgba(0.14, 0.14, 0.15, 0.9) : Qt.rgba(0.98, 0.98, 0.98, 0.9))
    border.width: 0.5
    border.color: Qt.rgba(1, 1, 1, 0.18)
}
