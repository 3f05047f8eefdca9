import QtQuick
import TessalineUI

// The heading of one day section.
Item {
    required property string section
    width: parent ? parent.width : 0
    height: label.implicitHeight + 8
    Text {
        id: label
        x: 16
        y: 4
        text: parent.section
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
        Accessible.role: Accessible.Heading
    }
}
