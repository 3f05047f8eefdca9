import QtQuick
import QtQuick.Controls
import TessalineUI

// A capsule of equal tabs (symbol and short title); a blue pill slides to the selected one.
Item {
    id: strip
    // [{tab, title, systemImage}]
    property var items: []
    property string selection: ""
    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) if (items[i].tab === selection) return i
        return -1
    }
    readonly property real tabWidth: items.length > 0 ? (width - 4) / items.length : 0
    implicitHeight: 32
    width: parent ? parent.width : implicitWidth

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.1)
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
    }
    Rectangle {
        id: pill
        visible: strip.selectedIndex >= 0
        x: 2 + strip.selectedIndex * strip.tabWidth
        y: 2
        width: strip.tabWidth
        height: strip.height - 4
        radius: height / 2
        color: Colors.accent
        Behavior on x { FluidAnimation { spring: Motion.snappyTracking } }
        // A soft glow of the pill's own blue, a point below it.
        Repeater {
            model: 5
            Rectangle {
                required property int index
                readonly property real spread: index + 1
                z: -1
                x: -spread
                y: 1 - spread
                width: pill.width + 2 * spread
                height: pill.height + 2 * spread
                radius: height / 2
                color: "transparent"
                border.width: 1
                border.color: Qt.rgba(pill.color.r, pill.color.g, pill.color.b, 0.35 * (1 - index / 5) / 2)
            }
        }
    }
    Row {
        x: 2
        y: 2
        Repeater {
            model: strip.items
            AbstractButton {
                id: tab
                required property var modelData
                required property int index
                readonly property bool isSelected: index === strip.selectedIndex
                width: strip.tabWidth
                height: strip.height - 4
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.title
                Accessible.selectable: true
                Accessible.selected: isSelected
                contentItem: Row {
                    spacing: 4
                    leftPadding: Math.max(8, (tab.width - implicitWidth) / 2)
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: tab.modelData.systemImage
                        size: 11
                        color: tab.isSelected ? "white" : Colors.secondary
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, tab.width - 32)
                        text: tab.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        fontSizeMode: Text.HorizontalFit
                        minimumPixelSize: 9
                        elide: Text.ElideRight
                        color: tab.isSelected ? "white" : Colors.secondary
                    }
                }
                onClicked: strip.selection = modelData.tab
            }
        }
    }
}
