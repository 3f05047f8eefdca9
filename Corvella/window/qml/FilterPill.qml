import QtQuick
import TessalineUI

// A route's toggle capsule in the filter row; the selected one is inverted.
PressButton {
    id: pill
    property string title
    property string systemImage
    property bool isOn: false
    implicitHeight: 44
    implicitWidth: Math.min(240, label.implicitWidth + 32)
    Accessible.name: title
    Accessible.checked: isOn
    background: Rectangle {
        anchors.verticalCenter: parent.verticalCenter
        width: parent.width
        height: 36
        radius: 18
        color: pill.isOn ? Colors.primary : Colors.cardSurface
    }
    contentItem: Item {
        Row {
            id: label
            anchors.centerIn: parent
            width: Math.min(implicitWidth, pill.width - 32)
            spacing: 6
            Symbol {
                visible: pill.systemImage.length > 0
                anchors.verticalCenter: parent.verticalCenter
                name: pill.systemImage
                size: 12
                color: pill.isOn ? Colors.canvas : Colors.primary
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: pill.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 12
                font.weight: pill.isOn ? Font.DemiBold : Font.Medium
                color: pill.isOn ? Colors.canvas : Colors.primary
            }
        }
    }
}
