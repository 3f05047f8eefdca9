import QtQuick
import Corvella.Indicator

// A scaled-down indicator for previews: a capsule 16/90 of its width, or the notch form around a
// housing of the given size.
Item {
    id: root
    property string material: "black"
    property real miniatureWidth: 100
    property size housing: Qt.size(0, 0)
    readonly property bool notch: housing.width > 0
    width: miniatureWidth
    height: notch ? housing.height : miniatureWidth * 16 / 90
    IndicatorSurface {
        anchors.fill: parent
        shape: root.notch ? "notch" : "capsule"
        notchTopRadius: root.housing.height / 4
        material: root.notch ? "black" : root.material
        meetsBezel: root.notch
    }
    Rectangle {
        visible: !root.notch
        anchors.centerIn: parent
        width: parent.height * 0.35
        height: width
        radius: width / 2
        color: Qt.rgba(1, 1, 1, 0.85)
    }
}
