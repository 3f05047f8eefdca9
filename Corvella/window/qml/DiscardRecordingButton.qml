import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// Throws the recording away, after asking.
RecordingStripButton {
    id: discard
    required property LibraryRecorder recorder
    objectName: "discardRecording"
    symbol: "trash"
    tint: Colors.sand
    help: qsTr("Stop and throw this recording away")
    label: qsTr("Discard recording")
    enabled: recorder.phase !== 4
    onClicked: confirm.open()

    C.Dialog {
        id: confirm
        objectName: "discardConfirmation"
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
            C.Button {
                text: qsTr("Discard recording")
                onClicked: { discard.recorder.discard(); confirm.close() }
            }
            C.Button { text: qsTr("Keep recording"); onClicked: confirm.close() }
        }
    }
}
