import QtQuick
import TessalineUI
import Corvella.Window

// What the recorder is doing: its light, the clock or a state word, the pause reason, the number
// of participants and the newest words of the live transcript.
GlassSurface {
    id: strip
    required property LibraryRecorder recorder
    property bool showsControls: false
    radius: 23
    height: 46
    width: content.implicitWidth + 16 + (showsControls ? 8 : 16)
    Row {
        id: content
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        spacing: 16
        Row {
            spacing: 10
            anchors.verticalCenter: parent.verticalCenter
            RecordingLight { isLive: strip.recorder.phase === 2; diameter: 10; anchors.verticalCenter: parent.verticalCenter }
            Text {
                visible: strip.recorder.phase === 2 || strip.recorder.phase === 3
                text: strip.recorder.clockText
                font.pixelSize: 13
                font.weight: Font.Medium
                color: Colors.primary
            }
            Text {
                objectName: "pausedLabel"
                visible: opacity > 0
                opacity: strip.recorder.phase === 3 ? 1 : 0
                Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
                text: strip.recorder.isPausedForCall ? qsTr("Paused for a call") : qsTr("Paused")
                font.pixelSize: 11
                font.weight: Font.DemiBold
                color: Colors.secondary
            }
            Text {
                visible: strip.recorder.phase !== 2 && strip.recorder.phase !== 3
                text: strip.recorder.statusWord
                font.pixelSize: 12
                font.weight: Font.Medium
                color: Colors.secondary
            }
            Row {
                visible: strip.recorder.participantCount >= 1
                spacing: 4
                Accessible.name: qsTr("%n meeting participants", "", strip.recorder.participantCount)
                Symbol { name: "person.fill"; size: 13; color: Colors.recordRed }
                Text { text: strip.recorder.participantCount; font.pixelSize: 12; color: Colors.secondary }
            }
        }
        Text {
            visible: strip.recorder.liveTranscript.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 300)
            text: strip.recorder.liveTranscript
            textFormat: Text.PlainText
            elide: Text.ElideLeft
            maximumLineCount: 1
            font.pixelSize: 14
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
        }
        Row {
            visible: strip.showsControls
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            DiscardRecordingButton { recorder: strip.recorder }
            PauseRecordingButton { recorder: strip.recorder }
        }
    }
}
