import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The note's highlights, each with its comment field; a passage gone from the note says so.
Column {
    id: root
    required property NoteReaderModel model
    visible: model.highlights.length > 0
    spacing: 10

    Text { objectName: "highlightsHeading"; text: qsTr("Highlights"); textFormat: Text.PlainText; font.pixelSize: 17; font.weight: Font.DemiBold; color: Colors.primary; Accessible.role: Accessible.Heading }
    // Rows are kept by the highlight's id, so that a refresh of the reader (a task changed, the note
    // saved) leaves a comment being typed where it is, focus and all.
    Repeater {
        model: KeyedRows { rows: root.model.highlights }
        delegate: Item {
            id: row
            required property var modelData
            readonly property string hid: modelData.id
            readonly property string quote: modelData.quote
            readonly property string saved: modelData.comment
            readonly property bool isOrphan: modelData.isOrphan
            // The comment as the field was loaded: leaving saves only a change made here.
            property string loadedComment: ""
            width: root.width
            implicitHeight: texts.implicitHeight
            Component.onCompleted: { loadedComment = saved; comment.text = root.model.keptComment(hid, saved) }
            Component.onDestruction: root.model.leaveComment(hid, loadedComment, comment.text)
            Rectangle {
                width: 3
                height: parent.height
                radius: 1.5
                color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, row.isOrphan ? 0.25 : 0.8)
            }
            Column {
                id: texts
                x: 11
                width: parent.width - 11 - 60
                spacing: 4
                TextEdit {
                    width: parent.width
                    text: row.quote
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    font.italic: true
                    color: row.isOrphan ? Colors.secondary : Colors.primary
                }
                Text {
                    visible: row.isOrphan
                    text: qsTr("This passage is no longer in the note.")
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    color: Colors.secondary
                }
                C.TextField {
                    id: comment
                    objectName: "highlightComment"
                    width: parent.width
                    placeholderText: qsTr("Add a comment")
                    font.pixelSize: 13
                    color: Colors.secondary
                    background: null
                    padding: 0
                    onTextEdited: root.model.typeComment(row.hid, row.loadedComment, text)
                    onAccepted: { root.model.setComment(row.hid, text); row.loadedComment = text.trim() }
                }
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                RowActionButton { symbol: "lightbulb"; help: qsTr("Make an idea from this passage"); accessibilityLabel: qsTr("Make an idea"); visible: root.model.canMakeIdeas; onClicked: root.model.makeIdea(row.hid) }
                RowActionButton { symbol: "xmark"; help: qsTr("Remove this highlight"); accessibilityLabel: qsTr("Remove highlight"); onClicked: root.model.removeHighlight(row.hid) }
            }
        }
    }
}
