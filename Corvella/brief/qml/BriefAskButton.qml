import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Brief

// The "Ask" pill of the overlay's header.
Item {
    id: root
    property string help
    signal clicked()
    readonly property bool hovered: area.containsMouse
    implicitWidth: label.implicitWidth + 16
    implicitHeight: 20
    Accessible.role: Accessible.Button
    Accessible.name: label.text

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: Qt.rgba(1, 1, 1, root.hovered ? 0.16 : 0.08)
        Behavior on color { enabled: !Motion.prefersReducedMotion; ColorAnimation { duration: 150 } }
    }
    Text {
        id: label
        anchors.centerIn: parent
        text: qsTr("Ask")
        font.pixelSize: 11
        font.weight: Font.Medium
        color: root.hovered ? BriefPalette.white : BriefPalette.white85
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: root.clicked()
    }
    ToolTip.visible: hovered && help.length > 0
    ToolTip.text: help
    ToolTip.delay: 600
}
