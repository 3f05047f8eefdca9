import QtQuick
import TessalineUI

// A sample sentence with its label; spoken text in italics, a rewrite in the primary colour.
Item {
    id: row
    property string label: ""
    property string text: ""
    property bool isResult: false
    property bool dividerAbove: false
    width: parent ? parent.width : implicitWidth
    height: visible ? column.implicitHeight + 20 : 0
    onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()
    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    Column {
        id: column
        x: 16
        y: 10
        width: row.width - 32
        spacing: 2
        Text {
            text: row.label
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.7)
        }
        TextEdit {
            width: parent.width
            readOnly: true
            selectByMouse: true
            text: row.text
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: Typography.caption.size
            font.italic: !row.isResult
            color: row.isResult ? Colors.primary : Colors.secondary
            Accessible.name: row.label
        }
    }
}
