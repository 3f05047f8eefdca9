import QtQuick
import TessalineUI

// A titled list of bullet texts; duplicates and order are kept.
Column {
    id: root
    property string title: ""
    property var items: []
    property int headingSize: 14
    visible: items.length > 0
    spacing: 8
    Text { text: root.title; textFormat: Text.PlainText; font.pixelSize: root.headingSize; font.weight: Font.DemiBold; color: Colors.primary }
    Repeater {
        model: root.items.length
        Row {
            required property int index
            width: root.width
            spacing: 8
            Rectangle { width: 4; height: 4; radius: 2; y: 8; color: Colors.accent; Accessible.ignored: true }
            TextEdit {
                width: parent.width - 12
                text: root.items[parent.index]
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Colors.primary
            }
        }
    }
}
