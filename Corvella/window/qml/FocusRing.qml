import QtQuick
import TessalineUI

// The ring drawn inside the row or card that has the keyboard, in the accent colour.
Rectangle {
    property bool shown: false
    anchors.fill: parent
    z: 2
    radius: parent && parent.radius !== undefined ? parent.radius : 6
    color: "transparent"
    border.width: 2
    border.color: Colors.accent
    visible: shown
    Accessible.ignored: true
}
