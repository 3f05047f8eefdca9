import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader
import Corvella.Meetings

// The transcript as turns of speakers; a turn can be highlighted as a whole, and its time plays the
// recording from there.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 16

    // The number of segments and the whole transcript to the clipboard.
    Row {
        objectName: "transcriptHeader"
        visible: root.model.transcriptTurns.length > 0
        width: parent.width
        height: visible ? Math.max(lineCount.implicitHeight, copyAll.implicitHeight) : 0
        Text {
            id: lineCount
            objectName: "transcriptLineCount"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - copyAll.width
            text: root.model.transcriptLines
            textFormat: Text.PlainText
            font.pixelSize: Typography.calloutSize
            color: Colors.secondary
        }
        RowActionButton {
            id: copyAll
            objectName: "copyTranscript"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "doc.on.doc"
            help: qsTr("Copy the whole transcript")
            accessibilityLabel: qsTr("Copy the transcript")
            confirms: true
            onClicked: root.model.copyTranscript()
        }
    }
    // A kept recording that gave no words: the card offers to transcribe it again.
    Loader {
        objectName: "transcriptRetry"
        active: root.model.transcriptTurns.length === 0 && root.model.offersTranscriptRetry
                && root.model.transcriptRetry !== null
        visible: active
        width: parent.width
        sourceComponent: TranscriptRetryCard { retry: root.model.transcriptRetry }
    }
    Text {
        visible: root.model.transcriptTurns.length === 0 && !(root.model.offersTranscriptRetry
                                                              && root.model.transcriptRetry !== null)
        width: parent.width
        text: qsTr("This recording has no transcript yet.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Colors.secondary
    }
    // A long transcript scrolls in a view of its own, so that only the turns in sight are built.
    ListView {
        id: turns
        objectName: "transcriptTurns"
        width: parent.width
        height: Math.min(contentHeight, 640)
        interactive: contentHeight > height
        clip: true
        cacheBuffer: 320
        spacing: 16
        // Turns keep their rows, and the list its place, when a passage is highlighted or the note saved.
        model: KeyedRows { rows: root.model.transcriptTurns }
        reuseItems: true
        delegate: Item {
            id: turn
            required property var modelData
            width: turns.width
            implicitHeight: column.implicitHeight
            Rectangle {
                visible: turn.modelData.highlighted
                anchors.fill: parent
                anchors.margins: -6
                radius: 8
                color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.12)
            }
            Column {
                id: column
                width: parent.width - 32
                spacing: 4
                Row {
                    spacing: 8
                    Text { text: turn.modelData.speaker; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.primary }
                    Text {
                        objectName: "turnTime"
                        text: turn.modelData.time
                        textFormat: Text.PlainText
                        font.pixelSize: 12
                        font.family: "monospace"
                        color: timeTap.enabled && timeTap.hovered ? Colors.primary : Colors.secondary
                        Accessible.role: Accessible.Button
                        Accessible.name: qsTr("Play from here")
                        Accessible.onPressAction: if (timeTap.enabled) root.model.playFrom(turn.modelData.start)
                        C.ToolTip.visible: timeTap.hovered
                        C.ToolTip.text: qsTr("Play from here")
                        HoverHandler { id: timeTap; enabled: root.model.canSeek; cursorShape: Qt.PointingHandCursor }
                        TapHandler { enabled: root.model.canSeek; onTapped: root.model.playFrom(turn.modelData.start) }
                    }
                }
                TextEdit {
                    width: parent.width
                    text: turn.modelData.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: Colors.primary
                }
            }
            RowActionButton {
                anchors.right: parent.right
                visible: !turn.modelData.highlighted
                symbol: "highlighter"
                help: qsTr("Highlight this passage")
                accessibilityLabel: qsTr("Highlight")
                onClicked: root.model.highlightTranscript(turn.modelData.text)
            }
        }
    }
}
