import QtQuick
import TessalineUI
import Corvella.Reader

// The pill strip of the note's tabs; one pill follows the selected tab.
Item {
    id: root
    required property NoteReaderModel model
    property string hovered: ""
    visible: model.tabs.length >= 2
    implicitHeight: visible ? 30 : 0

    FadingScrollRow {
        id: strip
        anchors.fill: parent
        margin: 0
        fade: 32
        Repeater {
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
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b,
                                   tabButton.selected ? 0.08 : (root.hovered === tabButton.modelData.id ? 0.04 : 0))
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
