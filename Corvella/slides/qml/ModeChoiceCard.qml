import QtQuick
import TessalineUI
import TessalineOnboarding

// What stands on an activation-mode card: the mode's glyph and its title, tinted while selected.
Item {
    id: card
    property string mode: "holdToRecord"
    property string title: ""
    property bool isSelected: false
    property color tint: OnboardingDesign.palette.primary
    Row {
        anchors.centerIn: parent
        width: Math.min(implicitWidth, card.width - 16)
        spacing: 6
        ActivationModeGlyph {
            anchors.verticalCenter: parent.verticalCenter
            mode: card.mode
            size: 15
            color: card.isSelected ? card.tint : OnboardingDesign.textSecondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, card.width - 16 - 21)
            text: card.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Math.floor(Typography.caption.size * 0.85)
            font.pixelSize: Typography.caption.size
            color: card.isSelected ? Colors.primary : OnboardingDesign.textSecondary
            Accessible.ignored: true
        }
    }
}
