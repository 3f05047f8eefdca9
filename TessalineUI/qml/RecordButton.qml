import QtQuick
import TessalineUI
import QtQuick.Templates as T

T.AbstractButton {
    id: control
    property bool isRecording: false
    property real diameter: 46
    property bool isListening: true
    property bool isBusy: false
    implicitWidth: diameter
    implicitHeight: diameter
    Accessible.name: isRecording ? qsTr("Stop recording") : qsTr("Record")
    containmentMask: HitMask { item: control; round: true }
    HoverHandler { id: hover }
    contentItem: RecordDial {
        isRecording: control.isRecording
        diameter: control.diameter
        isListening: control.isListening
        isBusy: control.isBusy
        isPressed: control.down
        isHovering: hover.hovered
    }
}
