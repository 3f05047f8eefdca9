import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding

// A card that spans the slide: symbol, title and a wrapping detail; selected in the accent colour.
AbstractButton {
    id: card
    property string symbol: ""
    property string title: ""
    property string detail: ""
    property bool isSelected: false
    property bool showsCheck: false
    property real symbolSize: 20
    property color symbolColor: isSelected ? Colors.accent : OnboardingDesign.textSecondary
    property real cardPadding: 16
    width: parent ? parent.width : 480
    implicitHeight: row.implicitHeight + 2 * cardPadding
    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.description: detail
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onPressAction: if (card.enabled) card.clicked()
    // Read by assistive technology as the card's selected state; a tap never toggles it.
    checked: isSelected
    background: Rectangle {
        radius: 12
        color: card.isSelected ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.18)
                               : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
        border.width: card.isSelected ? 1.5 : 1
        border.color: card.isSelected ? Colors.accent : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
        Behavior on color { FluidColorAnimation { spring: Motion.snappyTracking } }
    }
    contentItem: Item {
        implicitHeight: row.implicitHeight
        Row {
            id: row
            x: 16
            width: card.width - 32
            anchors.verticalCenter: parent.verticalCenter
            spacing: 16
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                width: 28
                name: card.symbol
                size: card.symbolSize
                color: card.symbolColor
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: row.width - 44 - (card.showsCheck ? 33 : 0)
                spacing: 2
                Text {
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: Colors.primary
                }
                Text {
                    width: parent.width
                    text: card.detail
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 14
                    color: OnboardingDesign.textSecondary
                }
            }
            Symbol {
                visible: card.showsCheck
                anchors.verticalCenter: parent.verticalCenter
                name: card.isSelected ? "checkmark.circle.fill" : "circle"
                size: 17
                color: card.isSelected ? Colors.accent : Colors.secondary
            }
        }
    }
}
