import QtQuick
import TessalineUI
import Corvella.Reader

// The pill strip of the note's tabs; one pill glides to the selected tab.
Item {
    id: root
    objectName: "tabStrip"
    required property NoteReaderModel model
    property string hovered: ""
    readonly property int selectedIndex: {
        const tabs = model.tabs
        for (let i = 0; i < tabs.length; ++i)
            if (tabs[i].id === model.shownTab) return i
        return -1
    }
    visible: model.tabs.length >= 2
    implicitHeight: visible ? 30 : 0

    FadingScrollRow {
        id: strip
        anchors.fill: parent
        margin: 0
        fade: 32
        selectedItem: pill.target
        Item {
            width: tabRow.implicitWidth
            height: 30
            Rectangle {
                id: pill
                objectName: "selectedPill"
                readonly property Item target: {
                    buttons.revision
                    return root.selectedIndex >= 0 ? buttons.itemAt(root.selectedIndex) : null
                }
                // Placed without motion at first; afterwards it moves on the tab spring.
                property bool placed: false
                visible: target !== null
                x: target ? target.x : 0
                width: target ? target.width : 0
                height: 30
                radius: height / 2
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
                Behavior on x { enabled: pill.placed; FluidAnimation { spring: Motion.make(0.4, 0.88) } }
                Behavior on width { enabled: pill.placed; FluidAnimation { spring: Motion.make(0.4, 0.88) } }
                Component.onCompleted: Qt.callLater(() => pill.placed = true)
            }
            Row {
                id: tabRow
                spacing: 4
                Repeater {
                    id: buttons
                    // Items made anew are found again by the pill.
                    property int revision: 0
                    onItemAdded: revision++
                    model: root.model.tabs
                    // A plain item, so that the tab keeps the page-tab role a button would replace.
                    delegate: Item {
                        id: tabButton
                        required property var modelData
                        required property int index
                        readonly property bool selected: root.model.shownTab === modelData.id
                        objectName: "tab-" + modelData.id
                        height: 30
                        width: Math.max(30, label.implicitWidth + 24)
                        opacity: tap.pressed ? 0.75 : 1
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.title
                        Accessible.selected: selected
                        Accessible.selectable: true
                        Accessible.onPressAction: root.model.chooseTab(modelData.id)
                        // Hover only; the selected tab's pill is the strip's one gliding pill.
                        Rectangle {
                            anchors.fill: parent
                            radius: height / 2
                            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b,
                                           !tabButton.selected && root.hovered === tabButton.modelData.id ? 0.04 : 0)
                        }
                        Row {
                            id: label
                            anchors.centerIn: parent
                            spacing: 4
                            readonly property color tint: tabButton.selected ? Colors.primary : Colors.secondary
                            Symbol { anchors.verticalCenter: parent.verticalCenter; name: tabButton.modelData.symbol; size: 13; color: label.tint }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: tabButton.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.bodySize
                                font.weight: Font.Medium
                                color: label.tint
                            }
                        }
                        HoverHandler {
                            onHoveredChanged: {
                                if (hovered) root.hovered = tabButton.modelData.id
                                else if (root.hovered === tabButton.modelData.id) root.hovered = ""
                            }
                        }
                        TapHandler { id: tap; onTapped: root.model.chooseTab(tabButton.modelData.id) }
                    }
                }
            }
        }
    }
}
