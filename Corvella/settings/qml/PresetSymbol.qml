import QtQuick
import TessalineUI

// A preset's square tile: its symbol, else the first letter of its name.
Rectangle {
    id: tile
    property string symbol: ""
    property string name: ""
    property real size: 20
    width: size
    height: size
    radius: size * 0.28
    color: Qt.rgba(30 / 255, 80 / 255, 162 / 255, 1)
    Symbol {
        visible: tile.symbol.length > 0
        anchors.centerIn: parent
        name: tile.symbol
        size: tile.size * 0.55
        color: "white"
    }
    Text {
        visible: tile.symbol.length === 0
        anchors.centerIn: parent
        text: tile.name.length > 0 ? tile.name.charAt(0).toUpperCase() : ""
        textFormat: Text.PlainText
        font.pixelSize: tile.size * 0.5
        font.weight: Font.DemiBold
        color: "white"
    }
}
