import QtQuick
import TessalineUI

// Cards of equal height, each with a title, a detail and a sample; one is selected.
Row {
    id: row
    property var cards: []       // [{id, title, detail, sample}]
    property string selection: ""
    signal picked(string id)
    spacing: 12
    readonly property real cardWidth: cards.length > 0 ? (width - spacing * (cards.length - 1)) / cards.length : 0
    // Every card as tall as the tallest, whichever is selected.
    readonly property real cardHeight: {
        let tallest = 0
        for (let i = 0; i < measures.count; ++i) tallest = Math.max(tallest, measures.itemAt(i).implicitHeight)
        return tallest
    }
    Repeater {
        id: measures
        model: row.cards
        PressButton {
            id: card
            required property var modelData
            readonly property bool isSelected: modelData.id === row.selection
            width: row.cardWidth
            height: row.cardHeight
            implicitHeight: content.implicitHeight + 20
            Accessible.role: Accessible.RadioButton
            Accessible.name: modelData.title
            Accessible.checkable: true
            Accessible.checked: isSelected
            Accessible.onToggleAction: card.clicked()
            Accessible.onPressAction: card.clicked()
            background: Rectangle {
                radius: 10
                color: card.isSelected ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.14)
                                       : Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.06)
                border.width: 1
                border.color: card.isSelected ? Colors.accent : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
            }
            contentItem: Item {
                Column {
                    id: content
                    x: 10
                    y: 10
                    width: card.width - 20
                    spacing: 4
                    Text {
                        width: parent.width
                        text: card.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body.size
                        font.weight: Font.Medium
                        color: Colors.primary
                    }
                    Text {
                        width: parent.width
                        text: card.modelData.detail
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Typography.caption.size
                        color: Colors.secondary
                    }
                    Text {
                        width: parent.width
                        text: card.modelData.sample
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Typography.caption.size
                        color: Colors.primary
                    }
                }
            }
            onClicked: row.picked(modelData.id)
        }
    }
}
