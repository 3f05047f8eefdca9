import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The foot of the notes page: search chip, write pill and record button; while a recording runs,
// the recording strip and its controls instead.
Item {
    id: bar
    required property LibraryRecorder recorder
    signal search()
    signal write()
    implicitHeight: 46
    height: 46

    Row {
        visible: !bar.recorder.isActive
        anchors.fill: parent
        spacing: 8
        SearchChip { objectName: "searchChip"; onClicked: bar.search() }
        WritePill {
            objectName: "writePill"
            width: parent.width - 46 * 2 - 16
            onClicked: bar.write()
        }
        RecordButton {
            objectName: "recordButton"
            diameter: 46
            isRecording: false
            isListening: true
            Accessible.name: qsTr("Record a note")
            onClicked: bar.recorder.start()
        }
    }

    Row {
        visible: bar.recorder.isActive
        anchors.right: parent.right
        height: parent.height
        spacing: 8
        RecordingStrip { recorder: bar.recorder; anchors.verticalCenter: parent.verticalCenter }
        RecordingStripButton {
            anchors.verticalCenter: parent.verticalCenter
            isChip: true
            symbol: "trash"
            tint: Colors.sand
            label: qsTr("Discard recording")
            enabled: bar.recorder.phase !== 4
            onClicked: confirm.open()
        }
        RecordButton {
            diameter: 46
            isRecording: true
            isListening: bar.recorder.isListening
            isBusy: bar.recorder.phase === 4
            enabled: bar.recorder.phase !== 4
            Accessible.name: qsTr("Stop recording")
            onClicked: bar.recorder.stop()
        }
        RecordingStripButton {
            anchors.verticalCenter: parent.verticalCenter
            isChip: true
            symbol: bar.recorder.phase === 3 ? "play.fill" : "pause.fill"
            label: bar.recorder.phase === 3 ? qsTr("Resume recording") : qsTr("Pause recording")
            enabled: bar.recorder.phase === 2 || bar.recorder.phase === 3
            onClicked: bar.recorder.phase === 3 ? bar.recorder.resume() : bar.recorder.pause()
        }
    }

    C.Dialog {
        id: confirm
        parent: C.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Throw this recording away?")
        C.Label {
            text: qsTr("The audio and everything written down so far are deleted. This cannot be undone.")
            wrapMode: Text.Wrap
            width: 320
        }
        footer: C.DialogButtonBox {
            C.Button { text: qsTr("Discard recording"); onClicked: { bar.recorder.discard(); confirm.close() } }
            C.Button { text: qsTr("Keep recording"); onClicked: confirm.close() }
        }
    }
}
