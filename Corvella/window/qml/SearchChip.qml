import QtQuick
import QtQuick.Controls as C
import TessalineUI

// The round search control of the record bar.
PressButton {
    onGlass: true
    implicitWidth: 46
    implicitHeight: 46
    Accessible.name: qsTr("Search")
    hoverEnabled: true
    C.ToolTip.visible: hovered
    C.ToolTip.text: qsTr("Search")
    background: GlassSurface { radius: 23 }
    contentItem: Item { Symbol { anchors.centerIn: parent; name: "magnifyingglass"; size: 16; color: Colors.primary } }
}
