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
    TextMetrics {
        id: measure
        font: label.font
        text: card.title
    }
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
            id: label
            anchors.verticalCenter: parent.verticalCenter
            // Measured unwrapped, so the width does not depend on its own wrapping.
            width: Math.min(Math.ceil(measure.advanceWidth), card.width - 16 - 21)
            text: card.title
            textFormat: Text.PlainText
            // Two lines at full size; a longer title is cut short.
            wrapMode: Text.WordWrap
            maximumLineCount: 2
            elide: Text.ElideRight
            font.pixelSize: Typography.caption.size
            color: card.isSelected ? Colors.primary : OnboardingDesign.textSecondary
            Accessible.ignored: true
        }
    }
}
