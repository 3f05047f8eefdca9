import QtQuick
import TessalineUI

// A one-device-pixel hairline inside a shape's edge that never takes input.
Rectangle {
    property real displayScale: Screen.devicePixelRatio > 0 ? Screen.devicePixelRatio : 1
    color: "transparent"
    border.width: 1 / displayScale
    border.color: Colors.isDark ? Qt.rgba(1, 1, 1, 0.1) : Qt.rgba(0, 0, 0, 0.1)
    enabled: false
}
