import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// List or grid for the current notes route.
Row {
    id: root
    required property QtObject navigation
    spacing: 0
    Accessible.name: qsTr("Layout")
    Repeater {
        model: [{ value: "list", symbol: "list.bullet", label: qsTr("List") },
                { value: "grid", symbol: "square.grid.2x2", label: qsTr("Grid") }]
        delegate: PressButton {
            required property var modelData
            objectName: "layout:" + modelData.value
            focusPolicy: Qt.TabFocus
            width: 36
            height: 28
            Accessible.name: modelData.label
            hoverEnabled: true
            C.ToolTip.visible: hovered
            C.ToolTip.text: qsTr("Switch between a list and a grid")
            Accessible.checked: root.navigation.layout === modelData.value
            background: Rectangle {
                radius: 6
                color: root.navigation.layout === parent.modelData.value
                       ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12) : "transparent"
            }
            contentItem: Item {
                Symbol { anchors.centerIn: parent; name: modelData.symbol; size: 14; color: Colors.primary }
            }
            onClicked: root.navigation.layout = modelData.value
        }
    }
}
