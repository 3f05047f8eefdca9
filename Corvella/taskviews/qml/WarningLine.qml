import QtQuick
import TessalineUI

// A warning symbol in amber beside a line of text.
Row {
    id: root
    property string text: ""
    spacing: 6
    Symbol { name: "exclamationmark.triangle.fill"; color: Colors.amber; size: 13 }
    Text {
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Typography.calloutSize
        color: Colors.amber
    }
}
