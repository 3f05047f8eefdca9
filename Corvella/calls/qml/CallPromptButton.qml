import QtQuick
import TessalineUI

// The prompt's two buttons: a red "record" with a white dot, a faint "dismiss".
Item {
    id: control
    property string text
    property string role: "dismiss"
    readonly property bool isRecord: role === "record"
    signal clicked
    implicitWidth: content.implicitWidth + 2 * (isRecord ? 10 : 12) + 2
    implicitHeight: 28

    Rectangle {
        id: fill
        anchors.fill: parent
        anchors.margins: 1
        radius: 6
        color: control.isRecord ? Qt.rgba(217 / 255, 48 / 255, 37 / 255, 1)
             : Qt.rgba(1, 1, 1, mouse.containsMouse ? 0.16 : 0.09)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, control.isRecord ? 0.2 : 0.14)
        Behavior on color { FluidColorAnimation { spring: Motion.make(0.15, 1.0) } }
    }
    // Brightness: darker while pressed, brighter while the record button is hovered.
    Rectangle {
        anchors.fill: fill
        radius: 6
        color: mouse.pressed ? Qt.rgba(0, 0, 0, 0.08)
             : (mouse.containsMouse && control.isRecord ? Qt.rgba(1, 1, 1, 0.08) : "transparent")
    }
    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4
        Rectangle {
            visible: control.isRecord
            width: 6
            height: 6
            radius: 3
            color: "white"
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: control.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.calloutSize
            font.weight: Font.Medium
            color: control.isRecord ? "white" : Qt.rgba(1, 1, 1, 0.92)
        }
    }
    MouseArea {
        id: mouse
        anchors.fill: parent
        hoverEnabled: true
        onClicked: control.clicked()
    }
}
