import QtQuick
import QtQuick.Controls
import TessalineUI

// What was sent to the coach for the proposal on screen, folded away until asked for.
Column {
    id: root
    property string payload: ""
    property bool expanded: false
    spacing: 6
    ToolButton {
        text: (root.expanded ? "▾ " : "▸ ") + qsTr("What was sent")
        onClicked: root.expanded = !root.expanded
    }
    ScrollView {
        visible: root.expanded
        width: root.width
        height: Math.min(200, sent.implicitHeight)
        TextArea {
            id: sent
            readOnly: true
            text: root.payload
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: Typography.caption.size
        }
    }
}
