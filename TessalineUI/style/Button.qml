import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The design's capsule button: highlighted is the tinted fill with white text, flat shows its
// capsule only under the pointer, otherwise the quiet tinted capsule.
T.Button {
    id: control
    readonly property color tint: Colors.accentFill
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(28, implicitContentHeight + topPadding + bottomPadding)
    padding: 5
    horizontalPadding: padding + 9
    spacing: 6
    font.pixelSize: Typography.bodySize
    font.weight: highlighted ? Font.DemiBold : Font.Medium
    icon.width: 14
    icon.height: 14
    // A caller may colour the title through the palette (red for a destructive button).
    palette.buttonText: Colors.primary
    readonly property color contentColor: highlighted ? "white" : palette.buttonText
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
            anchors.verticalCenter: parent.verticalCenter
            text: control.text
            font: control.font
            color: control.contentColor
            textFormat: Text.PlainText
            elide: Text.ElideRight
        }
    }
    background: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 2 }
        implicitHeight: 28
        radius: height / 2
        readonly property color base: control.highlighted ? control.tint : Colors.primary
        color: control.highlighted ? control.tint
             : Qt.rgba(base.r, base.g, base.b, control.isHovered ? 0.1 : (control.flat ? 0 : 0.06))
        border.width: control.flat && !control.isHovered ? 0 : 1
        border.color: control.highlighted ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(base.r, base.g, base.b, 0.1)
        Behavior on color { FluidColorAnimation { spring: Motion.make(0.2, 1.0) } }
    }
    HoverHandler { id: hover }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    opacity: !enabled ? 0.45 : (down ? 0.75 : 1)
    Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
}
