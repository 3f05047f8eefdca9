import QtQuick
import QtQuick.Controls as C
import TessalineUI

// The notes an answer was read from; a row opens its note.
Column {
    id: root
    property var notes: []
    signal open(string noteId)
    spacing: 4

    Text {
        text: qsTr("Read from")
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption.size
        font.weight: Font.DemiBold
        color: Colors.secondary
    }
    Repeater {
        model: root.notes
        delegate: PressButton {
            id: row
            required property var modelData
            required property int index
            objectName: "askSource" + index
            width: root.width
            implicitHeight: Math.max(28, line.implicitHeight + 8)
            visibleSize: 28
            hoverEnabled: true
            C.ToolTip.visible: hovered
            C.ToolTip.text: qsTr("Open this note")
            Accessible.name: line.title
            contentItem: Item {
                Row {
                    id: line
                    readonly property string title: row.modelData.title.length > 0 ? row.modelData.title : qsTr("Untitled")
                    anchors { left: parent.left; right: parent.right; verticalCenter: parent.verticalCenter }
                    spacing: 8
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.isMeeting ? "person.2.wave.2" : "mic"
                        size: 13
                        color: Colors.accent
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, line.width - 21 - 8 - 14)
                        text: line.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadlineSize + 1
                        color: Colors.primary
                        maximumLineCount: 1
                        elide: Text.ElideRight
                    }
                }
                Symbol {
                    anchors { right: parent.right; verticalCenter: parent.verticalCenter }
                    name: "chevron.right"
                    size: 10
                    color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, Colors.secondary.a * 0.6)
                }
            }
            onClicked: root.open(modelData.noteId)
        }
    }
}
