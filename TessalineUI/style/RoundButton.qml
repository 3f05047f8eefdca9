import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A circular symbol button on a quiet disc (the accent fill when highlighted).
T.RoundButton {
    id: control
    implicitWidth: Math.max(28, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: implicitWidth
    padding: 6
    font.pixelSize: Typography.bodySize
    font.weight: Font.DemiBold
    icon.width: 14
    icon.height: 14
    readonly property color contentColor: highlighted ? "white" : Colors.primary
    contentItem: Item {
        implicitWidth: Math.max(glyph.visible ? glyph.width : 0, label.visible ? label.implicitWidth : 0)
        implicitHeight: Math.max(glyph.visible ? glyph.height : 0, label.visible ? label.implicitHeight : 0)
        Symbol {
            id: glyph
            visible: control.icon.name.length > 0
            anchors.centerIn: parent
            name: control.icon.name
            size: control.icon.height
            color: control.contentColor
        }
        Text {
            id: label
            visible: !glyph.visible
            anchors.centerIn: parent
            text: control.text
            font: control.font
            color: control.contentColor
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 2 }
        radius: width / 2
        color: control.highlighted ? Colors.accentFill
             : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, hover.hovered ? 0.12 : 0.07)
    }
    HoverHandler { id: hover }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    opacity: !enabled ? 0.4 : (down ? 0.75 : 1)
    Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
}
