import QtQuick
import TessalineUI

// One key of an overlay hint, shown verbatim.
Rectangle {
    property string symbol: ""
    implicitWidth: Math.max(20, label.implicitWidth) + 4
    implicitHeight: 20
    radius: 4
    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
    Text {
        id: label
        anchors.centerIn: parent
        text: parent.symbol
        textFormat: Text.PlainText
        font.pixelSize: Typography.subheadlineSize
        font.weight: Font.Medium
        color: Colors.secondary
    }
}
