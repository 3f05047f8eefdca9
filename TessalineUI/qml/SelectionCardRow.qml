import QtQuick
import TessalineUI

// A row of cards sharing its width with one selection plate that slides to the chosen card.
// `items` hold objects with an `id`; `delegate` builds a card's inside and sees `item`/`isSelected`.
// `selectedID` is bound by the owner to its setting and never written here, so the row keeps following
// the setting when it changes elsewhere; a tap says `picked` and the owner writes the setting.
Item {
    id: root
    property var items: []
    property string selectedID: ""
    property color accentColor: Colors.accent
    property real cardHeight: -1  // negative: cards take the row's height
    property real cornerRadius: 10
    property var onTap: null      // function(item) -> true consumes the tap
    property Component delegate
    // What the plate shows: the tapped card at once, then the setting again once the owner answered.
    property string buffered: selectedID
    signal picked(string id)

    implicitHeight: cardHeight > 0 ? cardHeight : 52

    // From the keyboard: Tab comes here and the arrows choose the card before or after, as a tap does.
    activeFocusOnTab: true
    readonly property int ringedIndex: selectedIndex >= 0 ? selectedIndex : 0
    function pickBeside(step) {
        if (items.length === 0) return
        const to = Math.max(0, Math.min(items.length - 1, (selectedIndex >= 0 ? selectedIndex : -step) + step))
        if (to !== selectedIndex) cards.itemAt(to).clicked()
    }
    Keys.onLeftPressed: pickBeside(-1)
    Keys.onRightPressed: pickBeside(1)

    readonly property int selectedIndex: {
        for (let i = 0; i < items.length; ++i) if (items[i].id === buffered) return i
        return -1
    }
    readonly property real cardWidth: items.length > 0 ? (width - 12 * (items.length - 1)) / items.length : 0

    // The plate: 14 % fill, a soft glow and a full-strength outline, under the selected card.
    Item {
        id: plate
        visible: root.selectedIndex >= 0
        x: root.selectedIndex * (root.cardWidth + 12)
        width: root.cardWidth
        height: root.cardHeight > 0 ? root.cardHeight : root.height
        y: (root.height - height) / 2
        Behavior on x { FluidAnimation { spring: Motion.snappyTracking } }
        Rectangle {
            anchors.fill: parent
            anchors.margins: -3
            radius: root.cornerRadius + 3
            color: root.accentColor
            opacity: 0.45 * 0.14
        }
        Rectangle {
            anchors.fill: parent
            radius: root.cornerRadius
            color: Qt.rgba(root.accentColor.r, root.accentColor.g, root.accentColor.b, 0.14)
            border.width: 1
            border.color: root.accentColor
        }
    }
    Row {
        anchors.fill: parent
        spacing: 12
        Repeater {
            id: cards
            model: root.items
            delegate: PressButton {
                id: card
                required property var modelData
                required property int index
                readonly property bool isSelected: modelData.id === root.buffered
                width: root.cardWidth
                height: root.cardHeight > 0 ? root.cardHeight : root.height
                anchors.verticalCenter: parent ? parent.verticalCenter : undefined
                scale: isSelected ? 1.0 : 0.96
                Behavior on scale { FluidAnimation { spring: Motion.gentleSpring } }
                Accessible.role: Accessible.RadioButton
                Accessible.name: modelData.title !== undefined ? modelData.title : modelData.id
                Accessible.checked: isSelected
                // Assistive technology presses through the press action, which a tap does not reach.
                Accessible.onPressAction: card.clicked()
                background: Rectangle {
                    radius: root.cornerRadius
                    color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, card.isSelected ? 0 : 0.06)
                    border.width: 1
                    border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
                    FocusRing {
                        shown: root.activeFocus && card.index === root.ringedIndex && KeyboardNavigation.active
                        outset: 3
                    }
                }
                contentItem: Loader {
                    sourceComponent: root.delegate
                    property var item: card.modelData
                    property bool isSelected: card.isSelected
                }
                onClicked: {
                    if (root.onTap && root.onTap(modelData)) return
                    root.buffered = modelData.id
                    root.picked(modelData.id)
                    root.buffered = Qt.binding(() => root.selectedID)
                }
            }
        }
    }
}
