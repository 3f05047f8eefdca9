import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The design's switch: a capsule track, accent when on, with a round knob that glides across.
T.Switch {
    id: control
    implicitWidth: Math.max(implicitIndicatorWidth + leftPadding + rightPadding,
                            implicitContentWidth + leftPadding + rightPadding + (text.length ? implicitIndicatorWidth + spacing : 0))
    implicitHeight: Math.max(implicitIndicatorHeight, implicitContentHeight) + topPadding + bottomPadding
    padding: 2
    spacing: 8
    font.pixelSize: Typography.bodySize

    indicator: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 3 }
        implicitWidth: 34
        implicitHeight: 20
        x: control.text.length ? control.width - width - control.rightPadding : control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Colors.accentFill
                               : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.14)
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, control.checked ? 0 : 0.08)
        Behavior on color { FluidColorAnimation { spring: Motion.settingsToggle } }
        Rectangle {
            width: 16
            height: 16
            radius: 8
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: "white"
            border.width: 0.5
            border.color: Qt.rgba(0, 0, 0, 0.12)
            Behavior on x { FluidAnimation { spring: Motion.settingsToggle } }
        }
    }
    contentItem: Text {
        leftPadding: 0
        rightPadding: control.text.length ? control.indicator.width + control.spacing : 0
        text: control.text
        font: control.font
        color: Colors.primary
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    opacity: enabled ? 1 : 0.45
}
