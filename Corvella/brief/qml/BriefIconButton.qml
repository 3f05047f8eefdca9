import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Brief

// A faint round symbol button: 20 points in the layout, clickable 4 points beyond on every side.
Item {
    id: root
    property string systemImage
    property string help
    signal clicked()
    readonly property bool hovered: area.containsMouse
    implicitWidth: 20
    implicitHeight: 20
    Accessible.role: Accessible.Button
    Accessible.name: help

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(1, 1, 1, root.hovered ? 0.12 : 0)
        Behavior on color { enabled: !Motion.prefersReducedMotion; ColorAnimation { duration: 150 } }
    }
    Symbol {
        anchors.centerIn: parent
        name: root.systemImage
        size: 9
        color: root.hovered ? BriefPalette.white85 : BriefPalette.white34
    }
    MouseArea {
        id: area
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        onClicked: root.clicked()
    }
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600
}
