import QtQuick
import TessalineUI
import QtQuick.Controls

// The same-looking symbol button that opens a menu of `items` (MenuItems).
PressButton {
    id: control
    property string symbol: "ellipsis"
    property string help: ""
    property string accessibilityLabel: ""
    default property alias items: menu.contentData
    readonly property alias menu: menu
    visibleSize: 22
    // Tab reaches it; a click leaves the keyboard where it was.
    focusPolicy: Qt.TabFocus
    implicitWidth: 22
    implicitHeight: 22
    Accessible.name: accessibilityLabel
    ToolTip.visible: help.length > 0 && hover.hovered
    ToolTip.text: help
    HoverHandler { id: hover }
    background: Rectangle {
        radius: 6
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, hover.hovered ? 0.12 : 0)
    }
    contentItem: Item {
        Symbol { anchors.centerIn: parent; name: control.symbol; size: 13; color: Colors.secondary }
    }
    onClicked: menu.popup(control, 0, control.height)
    Menu { id: menu }
}
