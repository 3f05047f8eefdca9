import QtQuick
import TessalineUI

// A titled, selectable text box of an expanded history row.
Column {
    id: block
    property string title: ""
    property string symbol: ""
    property string text: ""
    property string copyTitle: ""
    property string copyHelp: ""
    signal copy()
    width: parent ? parent.width : implicitWidth
    spacing: 4
    Item {
        width: parent.width
        height: Math.max(heading.height, copyButton.visible ? copyButton.height : 0)
        Row {
            id: heading
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Symbol { name: block.symbol; size: 9; color: Colors.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: block.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.caption.size
                color: Colors.secondary
            }
        }
        RowActionButton {
            id: copyButton
            visible: block.copyTitle.length > 0
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            symbol: "doc.on.doc"
            title: block.copyTitle
            help: block.copyHelp
            accessibilityLabel: block.copyTitle
            confirms: true
            onClicked: block.copy()
        }
    }
    Rectangle {
        width: parent.width
        height: textBox.implicitHeight + 16
        radius: 10
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.045)
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.07)
        TextEdit {
            id: textBox
            x: 8
            y: 8
            width: parent.width - 16
            text: block.text
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Typography.body.size
            color: Colors.primary
        }
    }
}
