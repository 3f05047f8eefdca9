import QtQuick
import TessalineUI
import QtQuick.Templates as T

// The design's capsule button at the large control size: prominent is the tinted fill with white
// text, otherwise the quiet glass look; full width takes the width it is given.
T.AbstractButton {
    id: control
    property bool prominent: false
    property bool fullWidth: false
    property color tint: Colors.accentFill
    readonly property bool isHovered: hoverHandler.hovered

    font.pixelSize: Typography.bodySize
    font.weight: prominent ? Font.DemiBold : Font.Medium
    topPadding: 7
    bottomPadding: 7
    leftPadding: 16
    rightPadding: 16
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(32, implicitContentHeight + topPadding + bottomPadding)
    width: fullWidth && parent ? parent.width : implicitWidth

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.prominent ? "white" : Colors.primary
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Rectangle {
        radius: height / 2
        readonly property color base: control.prominent ? control.tint : Colors.primary
        color: control.prominent ? control.tint
                                 : Qt.rgba(base.r, base.g, base.b, control.isHovered ? 0.1 : 0.06)
        border.width: 1
        border.color: control.prominent ? Qt.rgba(1, 1, 1, 0.15) : Qt.rgba(base.r, base.g, base.b, 0.1)
        Behavior on color { FluidColorAnimation { spring: Motion.make(0.2, 1.0) } }
    }
    HoverHandler { id: hoverHandler }
    opacity: !enabled ? 0.5 : (down ? 0.8 : 1)
    Behavior on opacity { FluidAnimation { spring: Motion.buttonPress } }
}
