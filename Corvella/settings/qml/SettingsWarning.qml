import QtQuick
import TessalineUI

// A line of warning text with a warning glyph, in the warning colour.
Item {
    id: warning
    property string text: ""
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(glyph.height + 1, label.implicitHeight)
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Symbol {
        id: glyph
        y: 1
        name: "exclamationmark.triangle.fill"
        size: Typography.caption.size + 1
        color: Colors.warning
    }
    Text {
        id: label
        x: glyph.width + 4
        width: warning.width - x
        text: warning.text
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Typography.caption.size
        color: Colors.warning
    }
}
