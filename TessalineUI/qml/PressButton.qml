import QtQuick
import TessalineUI
import QtQuick.Templates as T

// A plain button with the design's press feedback (`CorvellaPress`) and the minimum hit target.
T.AbstractButton {
    id: control
    property bool onGlass: false
    property real visibleSize: Math.max(implicitContentWidth, implicitContentHeight)
    readonly property real hitMargin: Design.hitMargin(visibleSize)
    padding: 0
    focusPolicy: Qt.NoFocus
    implicitWidth: implicitContentWidth
    implicitHeight: implicitContentHeight
    // Presses count over the 28-point square without the control taking more room in its row.
    containmentMask: HitMask { item: control; margin: control.hitMargin }
    opacity: enabled ? (down && !onGlass ? 0.75 : 1) : 1
    Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
    // Callers that let it take the keyboard (focusPolicy) get the ring and Return.
    FocusRing {
        shown: control.visualFocus && KeyboardNavigation.active
        outset: 2
        radius: outset + (control.background && control.background.radius !== undefined ? control.background.radius
                                                                                       : Math.min(control.width, control.height) / 2)
    }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    // On glass a held button darkens instead of fading, in the shape of its background.
    Rectangle {
        anchors.fill: parent
        z: 1
        radius: control.background && control.background.radius !== undefined ? control.background.radius
                                                                                : Math.min(width, height) / 2
        color: "black"
        opacity: control.down && control.onGlass ? 0.08 : 0
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
    }
}
