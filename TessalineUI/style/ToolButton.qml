import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A bare text or symbol button of toolbars and rows: a rounded wash under the pointer only.
T.ToolButton {
    id: control
    implicitWidth: Math.max(24, implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    horizontalPadding: padding + 2
    spacing: 4
    font.pixelSize: Typography.subheadlineSize
    font.weight: Font.Medium
    icon.width: 14
    icon.height: 14
    readonly property color contentColor: checked ? Colors.accent : Colors.secondary
    readonly property bool isHovered: hover.hovered
    contentItem: Row {
        spacing: control.spacing
        Symbol {
            visible: control.icon.name.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: control.icon.name
            size: control.icon.height
            color: control.contentColor
        }
        Text {
            visible: text.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.contentColor
            textFormat: Text.PlainText
        }
    }
    background: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 2 }
        radius: 6
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b,
                       control.isHovered || control.checked ? 0.08 : 0)
    }
    HoverHandler { id: hover }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    opacity: !enabled ? 0.4 : (down ? 0.75 : 1)
    Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
}
