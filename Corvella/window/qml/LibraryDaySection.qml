import QtQuick
import TessalineUI

// A titled group inside a library page, such as one day of notes.
Column {
    property string title
    width: parent ? parent.width : 0
    spacing: 8
    Text {
        x: 16
        width: parent.width - 32
        text: parent.title
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.Medium
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
        Accessible.role: Accessible.Heading
    }
}
