import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A row of a list or pop-up: the accent fill under the pointer or keyboard, a check when chosen.
T.ItemDelegate {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 24
    rightPadding: 12
    topPadding: 3
    bottomPadding: 3
    font.pixelSize: Typography.bodySize
    readonly property color contentColor: highlighted || down ? "white" : Colors.primary
    Symbol {
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        visible: control.checked
        name: "checkmark"
        size: 11
        color: control.contentColor
    }
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.contentColor
        textFormat: Text.PlainText
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        radius: 5
        color: control.highlighted || control.down || hover.hovered ? Colors.accentFill : "transparent"
    }
    HoverHandler { id: hover; enabled: control.hoverEnabled }
}
