import QtQuick
import Corvella.Window

// Pauses a recording at the user's request, or carries it on.
RecordingStripButton {
    required property LibraryRecorder recorder
    readonly property bool paused: recorder.phase === 3
    objectName: "pauseRecording"
    symbol: paused ? "play.fill" : "pause.fill"
    help: paused ? qsTr("Carry on recording") : qsTr("Stop listening without ending the recording")
    label: paused ? qsTr("Resume recording") : qsTr("Pause recording")
    enabled: recorder.phase === 2 || paused
    onClicked: paused ? recorder.resume() : recorder.pause()
}
