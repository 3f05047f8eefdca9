import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The bar at the foot of the Tasks pane: type a task into Next, or record one and have it read back.
// It follows the shared recorder: a recording started or stopped anywhere turns it over.
Column {
    id: root
    property var model
    readonly property LibraryRecorder recorder: model.recorder
    // Busy while the recorder is anything but idle.
    readonly property bool busy: model.isRecording
    spacing: 8

    // A row of strip content on glass, full width.
    component CaptureStrip: GlassSurface {
        default property alias content: stripRow.data
        width: root.width
        height: stripRow.implicitHeight + 16
        radius: 14
        Row {
            id: stripRow
            x: 12
            width: parent.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
        }
    }

    // What the recorder has to say: a refused start, a recording that ended on its own, the limit.
    RecorderMessage {
        recorder: root.recorder
        width: root.width
        visible: opacity > 0 && root.recorder.hasRecorder
    }
    CaptureStrip {
        objectName: "readingStrip"
        visible: root.model.isReading
        ActivitySpinner { running: root.model.isReading; scale: 0.7; anchors.verticalCenter: parent.verticalCenter }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Reading it back")
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }
    CaptureStrip {
        objectName: "captureFailure"
        visible: root.model.captureFailure.length > 0
        WarningLine {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - putAway.width - 8
            text: root.model.captureFailure
        }
        PressButton {
            id: putAway
            onGlass: true
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: qsTr("Put it away")
            contentItem: Text {
                text: qsTr("Put it away")
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                font.weight: Font.Medium
                color: Colors.secondary
            }
            onClicked: root.model.putFailureAway()
        }
    }
    CaptureStrip {
        objectName: "captureHint"
        visible: field.activeFocus && !root.busy
        Text {
            text: qsTr("It goes in Next.")
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }

    Item {
        id: mainRow
        width: root.width
        height: 46

        // Recording: the strip and discard chip, then the stop button and the pause chip.
        Row {
            objectName: "captureRecording"
            visible: opacity > 0
            opacity: root.busy ? 1 : 0
            Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            RecordingStrip {
                recorder: root.recorder
                showsControls: false
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        // Ready: the typing capsule.
        GlassSurface {
            id: capsule
            objectName: "typingCapsule"
            visible: opacity > 0
            opacity: root.busy ? 0 : 1
            Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.rightMargin: 10
            height: 46
            radius: 23
            TextInput {
                id: field
                objectName: "captureField"
                x: 16
                width: parent.width - 32 - (addButton.visible ? addButton.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                enabled: !root.busy
                clip: true
                text: root.model.typed
                onTextChanged: root.model.typed = text
                onAccepted: root.model.submitTyped()
                font.pixelSize: Typography.bodySize
                color: Colors.primary
                selectByMouse: true
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Press to record, or type it here")
                Text {
                    anchors.fill: parent
                    visible: field.text.length === 0
                    text: qsTr("Press to record, or type it here")
                    textFormat: Text.PlainText
                    font: field.font
                    color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.7)
                    elide: Text.ElideRight
                }
            }
            PressButton {
                id: addButton
                objectName: "addTypedTask"
                visible: field.text.length > 0
                onGlass: true
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                implicitWidth: 28
                implicitHeight: 28
                Accessible.name: qsTr("Add this task")
                contentItem: Item {
                    Symbol { anchors.centerIn: parent; name: "arrow.up.circle.fill"; size: 22; color: Qt.rgba(0, 163 / 255, 175 / 255, 1) }
                }
                onClicked: root.model.submitTyped()
            }
        }
        Row {
            id: controls
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            DiscardRecordingButton {
                objectName: "captureDiscard"
                visible: root.busy && root.recorder.hasRecorder
                recorder: root.recorder
                isChip: true
                anchors.verticalCenter: parent.verticalCenter
            }
            RecordButton {
                objectName: "recordButton"
                diameter: 46
                isRecording: root.busy
                isListening: root.recorder.isListening
                isBusy: root.recorder.phase === 4
                enabled: root.recorder.phase !== 4
                Accessible.name: root.busy ? qsTr("Stop recording") : qsTr("Record a note")
                hoverEnabled: true
                C.ToolTip.visible: hovered
                C.ToolTip.text: root.busy ? qsTr("Stop recording and keep the note") : qsTr("Record a note")
                onClicked: root.model.record()
            }
            PauseRecordingButton {
                objectName: "capturePause"
                visible: root.busy && root.recorder.hasRecorder
                recorder: root.recorder
                isChip: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
