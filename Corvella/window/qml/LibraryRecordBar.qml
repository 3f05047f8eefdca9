import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The foot of the notes page: search chip, write pill and record button; while a recording runs,
// the recording strip and its controls instead, pushed to the trailing side. Above them, what the
// recorder has to say.
Item {
    id: bar
    required property LibraryRecorder recorder
    signal search()
    signal write()
    implicitHeight: 46
    height: 46

    RecorderMessage {
        recorder: bar.recorder
        width: parent.width
        anchors.bottom: parent.top
        anchors.bottomMargin: 8
    }

    Row {
        objectName: "captureControls"
        visible: opacity > 0
        opacity: bar.recorder.isActive ? 0 : 1
        Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
        anchors.fill: parent
        spacing: 8
        // The bar's controls are stops of Tab, each with its ring.
        SearchChip { objectName: "searchChip"; focusPolicy: Qt.TabFocus; onClicked: bar.search() }
        WritePill {
            objectName: "writePill"
            focusPolicy: Qt.TabFocus
            width: parent.width - 46 * 2 - 16
            onClicked: bar.write()
        }
        RecordButton {
            objectName: "recordButton"
            diameter: 46
            isRecording: false
            isListening: true
            Accessible.name: qsTr("Record a note")
            hoverEnabled: true
            C.ToolTip.visible: hovered
            C.ToolTip.text: qsTr("Record a note")
            onClicked: bar.recorder.start()
        }
    }

    Row {
        objectName: "recordingControls"
        visible: opacity > 0
        opacity: bar.recorder.isActive ? 1 : 0
        Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
        anchors.right: parent.right
        height: parent.height
        spacing: 8
        RecordingStrip {
            recorder: bar.recorder
            showsControls: false
            anchors.verticalCenter: parent.verticalCenter
        }
        DiscardRecordingButton { recorder: bar.recorder; isChip: true; anchors.verticalCenter: parent.verticalCenter }
        RecordButton {
            objectName: "stopButton"
            diameter: 46
            isRecording: true
            isListening: bar.recorder.isListening
            isBusy: bar.recorder.phase === 4
            enabled: bar.recorder.phase !== 4
            Accessible.name: qsTr("Stop recording")
            hoverEnabled: true
            C.ToolTip.visible: hovered
            C.ToolTip.text: qsTr("Stop recording and keep the note")
            onClicked: bar.recorder.stop()
        }
        PauseRecordingButton { recorder: bar.recorder; isChip: true; anchors.verticalCenter: parent.verticalCenter }
    }
}
