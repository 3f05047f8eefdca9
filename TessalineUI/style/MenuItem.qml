import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A menu row: the accent fill with white text under the pointer or keyboard, a check for a
// checked item and a chevron for a submenu.
T.MenuItem {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(24, implicitContentHeight + topPadding + bottomPadding)
    leftPadding: 24
    rightPadding: subMenu ? 24 : 12
    topPadding: 3
    bottomPadding: 3
    spacing: 6
    font.pixelSize: Typography.bodySize
    icon.width: 14
    icon.height: 14
    readonly property color contentColor: highlighted ? "white" : Colors.primary

    indicator: Symbol {
        x: 7
        anchors.verticalCenter: parent.verticalCenter
        visible: control.checked
        name: "checkmark"
        size: 11
        color: control.contentColor
    }
    arrow: Symbol {
        x: control.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        visible: control.subMenu
        name: "chevron.right"
        size: 10
        color: control.contentColor
    }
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
        implicitWidth: 160
        radius: 5
        color: control.highlighted && control.enabled ? Colors.accentFill : "transparent"
    }
    opacity: enabled ? 1 : 0.4
}
