import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A thin overlay scroller that shows while the view moves or under the pointer.
T.ScrollBar {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 2
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height
    visible: policy !== T.ScrollBar.AlwaysOff && size < 1.0
    contentItem: Rectangle {
        implicitWidth: control.interactive ? 7 : 4
        implicitHeight: control.interactive ? 7 : 4
        radius: Math.min(width, height) / 2
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, control.pressed ? 0.5 : 0.32)
        opacity: control.policy === T.ScrollBar.AlwaysOn || control.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
    }
}
