import QtQuick
import TessalineUI

// A line of explanation with an info glyph; wraps, never truncates.
Item {
    id: info
    property string text: ""
    property int alignment: Text.AlignLeft
    // Panes tuck an info text under the view above it by this much.
    readonly property real pullUp: -4
    width: parent ? parent.width : implicitWidth
    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight
    Accessible.role: Accessible.StaticText
    Accessible.name: text
    Row {
        id: row
        spacing: 4
        x: info.alignment === Text.AlignHCenter ? (info.width - width) / 2 : 0
        width: Math.min(info.width, glyph.width + 4 + label.implicitWidth)
        Symbol {
            id: glyph
            y: 1
            name: "info.circle.fill"
            size: Typography.caption.size + 1
            color: Colors.secondary
        }
        Text {
            id: label
            width: row.width - glyph.width - 4
            text: info.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: info.alignment
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }
}
