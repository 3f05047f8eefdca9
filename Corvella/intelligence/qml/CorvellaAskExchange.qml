import QtQuick
import QtQuick.Controls as C
import TessalineUI

// One question: its bubble, then the progress line, the failure with its retry, the answer and its
// sources, each as the exchange's state allows.
Column {
    id: root
    // Filled from the pane model's rows by name.
    required property string question
    required property bool hasAnswer
    required property string answer
    required property bool hasFailure
    required property string failure
    required property var sources
    required property bool isAsking
    required property bool canRetry
    signal open(string noteId)
    signal retry()
    spacing: 12

    component Fading: Item {
        property bool shown: false
        visible: opacity > 0
        opacity: shown ? 1 : 0
        height: shown ? implicitHeight : 0
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 0.88) } }
    }

    Item {
        width: parent.width
        implicitHeight: bubble.height
        height: implicitHeight
        Rectangle {
            id: bubble
            anchors.right: parent.right
            width: Math.min(parent.width - 32, questionText.implicitWidth + 24)
            height: questionText.implicitHeight + 16
            radius: 10
            color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.18)
            TextEdit {
                id: questionText
                objectName: "askQuestion"
                x: 12
                y: 8
                width: bubble.width - 24
                text: root.question
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: Typography.bodySize
                color: Colors.primary
                selectionColor: Colors.accentFill
            }
        }
    }

    Fading {
        objectName: "askProgress"
        width: parent.width
        shown: root.isAsking && !root.hasAnswer
        implicitHeight: 20
        Row {
            spacing: 8
            C.BusyIndicator {
                width: 16
                height: 16
                running: parent.parent.shown
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Reading your notes…")
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize + 1
                color: Colors.secondary
            }
        }
    }

    Fading {
        objectName: "askFailure"
        width: parent.width
        shown: root.hasFailure
        implicitHeight: failureColumn.implicitHeight
        Column {
            id: failureColumn
            width: parent.width
            spacing: 8
            Row {
                width: parent.width
                spacing: 6
                Symbol {
                    name: "exclamationmark.triangle.fill"
                    size: 13
                    color: Colors.amber
                    y: 1
                }
                Text {
                    width: parent.width - 19
                    text: root.failure
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: Typography.subheadlineSize + 1
                    color: Colors.secondary
                }
            }
            CorvellaButtonShape {
                objectName: "tryAgainButton"
                visible: root.canRetry && !root.isAsking
                prominent: false
                fullWidth: false
                text: qsTr("Try again")
                Accessible.name: text
                implicitWidth: retryLabel.implicitWidth + leftPadding + rightPadding
                contentItem: Row {
                    id: retryLabel
                    spacing: 6
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "arrow.clockwise"
                        size: 12
                        color: Colors.primary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Try again")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.bodySize
                        font.weight: Font.Medium
                        color: Colors.primary
                    }
                }
                onClicked: root.retry()
            }
        }
    }

    Fading {
        width: parent.width
        shown: root.hasAnswer
        implicitHeight: answerText.implicitHeight
        TextEdit {
            id: answerText
            objectName: "askAnswer"
            width: parent.width
            text: root.answer
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: Typography.bodySize
            color: Colors.primary
            selectionColor: Colors.accentFill
        }
    }

    Fading {
        width: parent.width
        shown: root.sources.length > 0
        implicitHeight: sourceList.implicitHeight
        CorvellaAskSources {
            id: sourceList
            objectName: "askSources"
            width: parent.width
            notes: root.sources
            onOpen: noteId => root.open(noteId)
        }
    }
}
