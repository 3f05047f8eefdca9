import QtQuick
import TessalineUI

// The ring drawn around the row, card or control that has the keyboard, in the accent colour:
// inside its parent's edge, or `outset` points outside it.
Rectangle {
    objectName: "focusRing"
    property bool shown: false
    property real outset: 0
    anchors.fill: parent
    anchors.margins: -outset
    z: 2
    radius: (parent && parent.radius !== undefined ? parent.radius : 6) + outset
    color: "transparent"
    border.width: 2
    border.color: Colors.accent
    visible: shown
    Accessible.ignored: true
}
