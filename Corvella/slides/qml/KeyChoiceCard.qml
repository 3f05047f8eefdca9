import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Slides

// One key card: the key drawn between its neighbours, its name at the bottom; it sinks while held.
AbstractButton {
    id: card
    property string keyName: ""
    property string title: ""
    property bool isOther: false
    property bool isSelected: false
    property bool isPressed: false
    height: 65
    clip: true
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.onPressAction: if (card.enabled) card.clicked()
    // Read by assistive technology as the card's selected state; a tap never toggles it.
    checked: isSelected
    ToolTip.visible: isOther && hovered
    ToolTip.text: keyName === "" ? qsTr("Press any other key and Corvella will take it") : qsTr("Pick a different key")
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
        Keycap {
            anchors.horizontalCenter: parent.horizontalCenter
            y: 6 + (card.isPressed ? 2 : 0)
            width: 28
            capHeight: 28
            symbol: card.keyName !== "" ? Slides.keySymbol(card.keyName) : "ellipsis"
            isProminent: card.isSelected || card.isPressed
            depth: card.isPressed ? 0 : 2
            Accessible.ignored: true
        }
        Text {
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 8
            anchors.horizontalCenter: parent.horizontalCenter
            width: parent.width - 8
            horizontalAlignment: Text.AlignHCenter
            text: card.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Typography.caption.size * 0.8
            font.pixelSize: Typography.caption.size
            color: card.isSelected ? Colors.primary : OnboardingDesign.textSecondary
            Accessible.ignored: true
        }
    }
}
