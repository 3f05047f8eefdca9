import QtQuick
import TessalineUI
import Corvella.Indicator

// The smallest indicator: the mark, white while dictation is live, dimmed while it rests.
Item {
    id: root
    property bool isRecording: false
    property bool isProcessing: false
    property string material: "black"
    // The label colour it rests in; a plate that is always dark gives its own.
    property color label: Colors.primary
    readonly property bool active: isRecording || isProcessing
    readonly property color tint: active ? Qt.rgba(1, 1, 1, material === "glass" ? 0.6 : 1)
                                         : Qt.rgba(label.r, label.g, label.b, label.a * 0.45)
    readonly property string stateText: isRecording ? qsTr("Listening")
                                                    : (isProcessing ? qsTr("Transcribing") : qsTr("Ready"))

    implicitWidth: mark.implicitWidth
    implicitHeight: mark.implicitHeight
    Accessible.role: Accessible.Indicator
    Accessible.name: "Corvella"
    Accessible.description: stateText

    TintedMark {
        id: mark
        anchors.centerIn: parent
        color: root.tint
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }
}
