import QtQuick
import TessalineUI

// The key caps of a chord: one cap per glyph ({symbol} or {text}), 2 points apart; a cap with a word
// on it ("Super") widens to fit.
Row {
    id: caps
    property var glyphs: []
    property bool isProminent: true
    property real size: 18
    spacing: 2
    Accessible.ignored: true
    Repeater {
        model: caps.glyphs
        Keycap {
            required property var modelData
            width: Math.max(caps.size, textWidth + caps.size * 0.5)
            capHeight: caps.size
            cornerRadius: 4
            depth: 1
            symbol: modelData.symbol || ""
            text: modelData.text || ""
            glyphFont.pixelSize: Math.round(caps.size * 0.52)
            glyphFont.weight: Font.Medium
            isProminent: caps.isProminent
        }
    }
}
