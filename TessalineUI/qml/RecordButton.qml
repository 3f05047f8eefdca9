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
    // Tab reaches it: the ring shows it has the keyboard, and Return presses it as Space does.
    FocusRing {
        shown: control.visualFocus && KeyboardNavigation.active
        outset: 2
        radius: control.diameter / 2 + outset
    }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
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
