import QtQuick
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
    onClicked: {
        if (!confirm) confirm = confirmComponent.createObject(discard)
        confirm.open()
    }

    // Dialogs are costly to make and every recording strip has this button: made when first asked.
    property var confirm: null
    Component {
        id: confirmComponent
        ConfirmationDialog {
            objectName: "discardConfirmation"
            title: qsTr("Throw this recording away?")
            message: qsTr("The audio and everything written down so far are deleted. This cannot be undone.")
            actionTitle: qsTr("Discard recording")
            cancelTitle: qsTr("Keep recording")
            onConfirmed: discard.recorder.discard()
        }
    }
}
