import QtQuick
import TessalineUI
import QtQuick.Templates as T

// The coloured capsule button of the onboarding: hairline rim, optional glow, press and hover.
T.AbstractButton {
    id: control
    property string size: "regular"  // compact, regular, large, extraLarge
    property color color: Colors.accentFill
    property bool glow: false
    readonly property var metrics: ({
        compact: [11, 12, 4], regular: [13, 20, 8], large: [14, 28, 10], extraLarge: [15, 36, 12]
    })[size] || [13, 20, 8]
    property bool hovered_: hoverHandler.hovered

    font.pixelSize: metrics[0]
    font.weight: Font.DemiBold
    topPadding: metrics[2]
    bottomPadding: metrics[2]
    leftPadding: metrics[1]
    rightPadding: metrics[1]
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: implicitContentHeight + topPadding + bottomPadding

    contentItem: Text {
        text: control.text
        font: control.font
        color: "white"
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
    }
    background: Item {
        // The glow: the capsule's own colour at 0.3, spread 12 points (clear when off).
        Rectangle {
            anchors.fill: parent
            anchors.margins: -6
            radius: height / 2
            color: Qt.rgba(control.color.r, control.color.g, control.color.b, control.glow ? 0.12 : 0)
        }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: control.color
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.15)
        }
        Rectangle {  // hover darkening
            anchors.fill: parent
            radius: height / 2
            color: "black"
            opacity: control.hovered_ ? 0.06 : 0
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.2, 1.0) } }
        }
    }
    HoverHandler { id: hoverHandler }
    opacity: down ? 0.8 : 1
    scale: down ? 0.98 : 1
    Behavior on opacity { FluidAnimation { spring: Motion.buttonPress } }
    Behavior on scale { FluidAnimation { spring: Motion.buttonPress } }
}
