import QtQuick
import QtQuick.Controls
import TessalineUI

// The Space's symbol in its colour, then its name as typed, on one line.
Row {
    id: root
    property string name: ""
    property var color: undefined
    spacing: 4
    Symbol { name: "square.stack.3d.up"; color: root.color !== undefined ? root.color : Colors.secondary; size: 13 }
    Text {
        text: root.name
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        width: Math.min(implicitWidth, 220)
        font.pixelSize: Typography.calloutSize
        color: Colors.secondary
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.name
}
