import QtQuick
import QtQuick.Templates as T
import TessalineUI

T.TabButton {
    id: control
    implicitWidth: implicitContentWidth + leftPadding + rightPadding
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    padding: 4
    leftPadding: 12
    rightPadding: 12
    font.pixelSize: Typography.subheadlineSize
    font.weight: checked ? Font.DemiBold : Font.Medium
    contentItem: Text {
        text: control.text
        font: control.font
        color: control.checked ? Colors.primary : Colors.secondary
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        FocusRing { shown: control.visualFocus && KeyboardNavigation.active; outset: 2 }
        radius: 6
        color: control.checked ? Colors.canvas : "transparent"
        border.width: control.checked ? 1 : 0
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    Keys.onReturnPressed: (event) => Design.pressFromKeyboard(control, event)
    Keys.onEnterPressed: (event) => Design.pressFromKeyboard(control, event)
    opacity: enabled ? (down ? 0.75 : 1) : 0.4
}
