import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI

// The bar at the foot of the Tasks pane: type a task into Next, or record one and have it read back.
Column {
    id: root
    property var model
    spacing: 6

    Row {
        visible: root.model.isReading
        spacing: 8
        BusyIndicator { running: parent.visible; width: 14; height: 14 }
        Text { text: qsTr("Reading it back"); textFormat: Text.PlainText; font.pixelSize: Typography.caption.size; color: Colors.secondary }
    }
    RowLayout {
        objectName: "captureFailure"
        visible: root.model.captureFailure.length > 0
        width: root.width
        WarningLine { text: root.model.captureFailure; Layout.fillWidth: true }
        Button { text: qsTr("Put it away"); flat: true; onClicked: root.model.putFailureAway() }
    }
    Text {
        visible: field.activeFocus && !root.model.isRecording
        text: qsTr("It goes in Next.")
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
    }
    RowLayout {
        width: root.width
        spacing: 10
        RoundButton {
            objectName: "recordButton"
            icon.name: root.model.isRecording ? "media-playback-stop" : "media-record"
            text: root.model.isRecording ? "■" : "●"
            ToolTip.visible: hovered
            ToolTip.text: root.model.isRecording ? qsTr("Stop recording and keep the note") : qsTr("Record a note")
            Accessible.name: root.model.isRecording ? qsTr("Stop recording") : qsTr("Record a note")
            onClicked: root.model.record()
        }
        TextField {
            id: field
            objectName: "captureField"
            Layout.fillWidth: true
            visible: !root.model.isRecording
            placeholderText: qsTr("Press to record, or type it here")
            text: root.model.typed
            onTextChanged: root.model.typed = text
            onAccepted: root.model.submitTyped()
        }
        RoundButton {
            visible: field.text.length > 0 && !root.model.isRecording
            text: "↑"
            Accessible.name: qsTr("Add to Next")
            onClicked: root.model.submitTyped()
        }
    }
}
