import QtQuick
import TessalineUI
import Corvella.Window

// What the recorder has to say above its controls: a refused start, a recording that ended on its
// own, the coming length limit, or what a recording leaves out. Put away with its button.
GlassSurface {
    id: card
    required property LibraryRecorder recorder
    objectName: "recorderMessage"
    radius: 14
    visible: opacity > 0
    opacity: recorder.message.length > 0 ? 1 : 0
    Behavior on opacity { FluidAnimation { spring: Motion.snappyTracking } }
    implicitHeight: Math.max(line.implicitHeight, 28) + 16
    Accessible.role: Accessible.AlertMessage
    Accessible.name: line.text
    Symbol {
        id: sign
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        name: card.recorder.isNearingLimit && card.recorder.isActive ? "timer" : "exclamationmark.triangle.fill"
        size: 13
        color: Colors.amber
    }
    Text {
        id: line
        objectName: "recorderMessageText"
        x: sign.x + sign.width + 8
        width: card.width - x - dismiss.width - 20
        anchors.verticalCenter: parent.verticalCenter
        text: card.recorder.message
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: 12
        color: Colors.primary
    }
    RecordingStripButton {
        id: dismiss
        objectName: "dismissRecorderMessage"
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 24
        height: 24
        symbol: "xmark"
        label: qsTr("Dismiss")
        help: qsTr("Put this message away")
        onClicked: card.recorder.dismissMessage()
    }
}
