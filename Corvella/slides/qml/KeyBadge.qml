import QtQuick
import TessalineOnboarding

// A short key text on a tinted rounded background.
Rectangle {
    id: badge
    property string text: ""
    property color tint: OnboardingDesign.palette.primary
    height: 22
    width: label.implicitWidth + 12
    radius: 6
    color: Qt.rgba(tint.r, tint.g, tint.b, 0.18)
    Accessible.ignored: true
    Text {
        id: label
        anchors.centerIn: parent
        text: badge.text
        textFormat: Text.PlainText
        font.pixelSize: 12
        font.weight: Font.DemiBold
        color: badge.tint
    }
}
