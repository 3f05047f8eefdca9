import QtQuick
import TessalineUI

// The leading tile of a sidebar row: a coloured rounded square with a gloss and a white symbol.
Item {
    id: root
    property string systemImage: ""
    property color color: Colors.accent
    property real size: 20
    width: size
    height: size
    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.28
        gradient: Gradient {
            GradientStop { position: 0; color: root.color }
            GradientStop { position: 1; color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.85) }
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: root.size * 0.28
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 1, 1, 0.2) }
            GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
        }
    }
    Symbol {
        anchors.centerIn: parent
        name: root.systemImage
        size: root.size * 0.55
        color: "white"
    }
}
