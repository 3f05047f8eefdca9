import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Slides

// One key card: the key drawn between its neighbours, its name at the bottom; it sinks while held.
// A short card shows only the keys' lower part, the rest cut off above its top edge. A key this
// desktop never reports stays on offer but dimmed, and taps on it are ignored.
AbstractButton {
    id: card
    property string keyName: ""
    property string title: ""
    property bool isOther: false
    property bool isSelected: false
    property bool isPressed: false
    property bool showsWholeKey: true
    property bool isAvailable: true
    height: 65
    clip: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.description: isAvailable ? "" : unavailableText
    Accessible.onPressAction: if (card.enabled && card.isAvailable) card.clicked()
    readonly property string unavailableText: qsTr("Linux never sees the Fn key: the keyboard keeps it to itself. Pick another key.")
    // Read by assistive technology as the card's selected state; a tap never toggles it.
    checked: isSelected
    ToolTip.visible: (isOther || !isAvailable) && hovered
    ToolTip.text: !isAvailable ? unavailableText
                               : keyName === "" ? qsTr("Press any other key and Corvella will take it") : qsTr("Pick a different key")
    background: Rectangle {
        radius: 12
        color: card.isSelected ? Qt.rgba(OnboardingDesign.palette.primary.r, OnboardingDesign.palette.primary.g,
                                         OnboardingDesign.palette.primary.b, 0.14)
                               : Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.06)
        border.width: 1
        border.color: card.isSelected ? OnboardingDesign.palette.primary
                                      : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
    }
    contentItem: Item {
        opacity: card.isAvailable ? 1 : 0.45
        KeyboardFragment {
            objectName: "keyboardFragment"
            anchors.horizontalCenter: parent.horizontalCenter
            y: (card.showsWholeKey ? 6 : -9) - card.topPadding
            symbol: card.keyName !== "" ? "" : "keyboard.badge.ellipsis"
            text: card.keyName !== "" ? Slides.keySymbol(card.keyName) : ""
            neighbours: Slides.keyNeighbours(card.keyName)
            isProminent: card.isSelected || card.isPressed
            isPressed: card.isPressed
        }
        Row {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8 - card.bottomPadding
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(implicitWidth, parent.width - 8)
            spacing: 3
            readonly property color tint: card.isSelected ? Colors.primary : OnboardingDesign.textSecondary
            Symbol {
                visible: card.isOther && card.keyName !== ""
                anchors.verticalCenter: parent.verticalCenter
                name: "keyboard.badge.ellipsis"
                size: Typography.caption.size
                color: parent.tint
            }
            Text {
                width: Math.min(implicitWidth, card.width - 8 - (card.isOther && card.keyName !== "" ? Typography.caption.size + 3 : 0))
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: Typography.caption.size * 0.8
                font.pixelSize: Typography.caption.size
                color: parent.tint
                Accessible.ignored: true
            }
        }
    }
}
