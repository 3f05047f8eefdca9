import QtQuick
import QtQuick.Controls
import TessalineUI

// One box on the day's hours: a tinted rounded rectangle with a bar at its leading edge, the title and,
// when there is room, the detail.
Item {
    id: root
    property var box: ({})
    property color tint: Colors.accent
    y: box.y || 0
    height: box.height || 24
    opacity: box.visible === false ? 0 : 1
    Rectangle { anchors.fill: parent; radius: 6; color: root.tint; opacity: 0.16 }
    Rectangle { width: 2; height: parent.height; radius: 1; color: root.tint }
    Column {
        x: 6
        y: 2
        width: parent.width - 12
        spacing: 1
        Text {
            width: parent.width
            text: root.box.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.caption.size
            color: Colors.primary
        }
        Text {
            visible: (root.box.detail || "").length > 0
            width: parent.width
            text: root.box.detail || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }
    HoverHandler { id: hover }
    ToolTip.visible: hover.hovered
    ToolTip.text: root.box.tooltip || ""
}
