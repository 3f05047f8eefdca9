import QtQuick
import TessalineUI
import Corvella.Meetings

// In place of the transcript of a note whose kept recording gave no words: says the recording is
// still there and offers to transcribe it again.
Column {
    id: card
    // Null for a moment when the reader moves to another note, before the card goes.
    required property TranscriptRetry retry
    property bool isRetrying: false
    property bool stillEmpty: false
    spacing: 8

    Connections {
        target: card.retry
        function onFinished(transcribed) {
            card.isRetrying = false
            card.stillEmpty = !transcribed
        }
    }

    Text {
        id: message
        objectName: "retryMessage"
        width: card.width
        text: !card.stillEmpty ? qsTr("No transcript. The recording is kept, and Corvella can try again.")
              : card.retry && card.retry.missingModelText.length > 0 ? card.retry.missingModelText
              : qsTr("Still no words. The recording may be silent, or in a language Corvella does not transcribe.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.displayBody.size
        color: Colors.secondary
        Behavior on text {
            SequentialAnimation {
                FluidAnimation { target: message; property: "opacity"; to: 0; spring: Motion.make(0.2, 1.0) }
                PropertyAction {}
                FluidAnimation { target: message; property: "opacity"; to: 1; spring: Motion.make(0.4, 0.88) }
            }
        }
    }

    CorvellaButtonShape {
        id: button
        objectName: "transcribeAgain"
        prominent: false
        fullWidth: false
        text: qsTr("Transcribe again")
        enabled: !card.isRetrying && !!card.retry && card.retry.available
        Accessible.name: text
        onClicked: {
            if (!card.retry || !card.retry.available) return
            card.isRetrying = true
            card.retry.transcribeAgain()
        }
        contentItem: Row {
            spacing: 8
            ActivitySpinner {
                objectName: "retryProgress"
                visible: card.isRetrying
                running: card.isRetrying
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: button.text
                font: button.font
                textFormat: Text.PlainText
                color: Colors.primary
            }
        }
    }
}
