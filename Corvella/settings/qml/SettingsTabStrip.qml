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
    // Tabs share the width equally while every title fits. Otherwise each tab gets what its title
    // needs, the long titles shrinking alike toward 9 points (from 11) before any is cut; only
    // when even that does not fit do the short tabs keep their need and the long ones share the rest.
    readonly property var tabWidths: {
        const n = items.length
        if (n === 0) return []
        const available = width - 4
        const chrome = 8 + 11 + 4 + 8
        const text = items.map(item => Math.ceil(titleMetrics.advanceWidth(item.title)) + 1)
        const natural = text.map(w => chrome + w)
        const least = text.map(w => chrome + Math.ceil(w * 9 / 11))
        const sum = list => list.reduce((a, b) => a + b, 0)
        const equal = available / n
        if (Math.max(...natural) <= equal) return natural.map(() => equal)
        const total = sum(natural)
        if (total <= available) return natural.map(w => w + (available - total) / n)
        const leastTotal = sum(least)
        if (leastTotal < available) {
            const share = (available - leastTotal) / (total - leastTotal)
            return least.map((w, i) => w + (natural[i] - w) * share)
        }
        const kept = least.map(() => false)
        let rest = available, open = n, moved = true
        while (moved && open > 0) {
            moved = false
            const share = rest / open
            for (let i = 0; i < n; ++i) {
                if (kept[i] || least[i] > share) continue
                kept[i] = true
                rest -= least[i]
                --open
                moved = true
            }
        }
        const share = open > 0 ? rest / open : 0
        return least.map((w, i) => kept[i] ? w : share)
    }
    function tabX(index) {
        let x = 0
        for (let i = 0; i < index && i < tabWidths.length; ++i) x += tabWidths[i]
        return x
    }
    FontMetrics { id: titleMetrics; font.pixelSize: 11; font.weight: Font.Medium }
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
        x: 2 + strip.tabX(strip.selectedIndex)
        y: 2
        width: strip.selectedIndex >= 0 ? strip.tabWidths[strip.selectedIndex] : 0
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
                FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
                id: tab
                required property var modelData
                required property int index
                readonly property bool isSelected: index === strip.selectedIndex
                objectName: "settingsTab"
                width: strip.tabWidths[index] || 0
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
                        objectName: "settingsTabTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, tab.width - 31)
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
