import QtQuick
import TessalineUI

// Asks for one permission, or confirms it once granted. The slide owns the state.
// state: 0 not requested, 1 requesting, 2 granted, 3 denied.
OnboardingCard {
    id: card
    property int state: 0
    property var copy: ({explanation: "", helper: "", deniedHelper: "", grantedTitle: "", requestTitle: "",
                         deniedTitle: ""})
    signal requested()
    signal openSettings()
    readonly property bool granted: state === 2
    readonly property bool denied: state === 3
    padding: granted ? OnboardingDesign.permissionGrantedCardPadding : OnboardingDesign.permissionCardPadding
    width: granted ? OnboardingDesign.permissionGrantedCardWidth : OnboardingDesign.cardWidth
    height: (granted ? grantedRow.implicitHeight : requestColumn.implicitHeight) + 2 * padding
    Behavior on width { FluidAnimation { spring: Motion.permissionReveal } }

    Column {
        id: requestColumn
        visible: !card.granted
        width: parent.width
        spacing: OnboardingDesign.permissionCardSpacing
        Text {
            width: parent.width
            text: card.copy.explanation
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: 14
            color: OnboardingDesign.textSecondary
        }
        GlassButton {
            objectName: "permissionButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: card.denied ? card.copy.deniedTitle : card.copy.requestTitle
            size: "extraLarge"
            color: OnboardingDesign.palette.primary
            enabled: card.state !== 1
            opacity: card.state === 1 ? 0.5 : 1
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: if (enabled) clicked()
            onClicked: card.denied ? card.openSettings() : card.requested()
        }
        Text {
            width: parent.width
            text: card.denied ? card.copy.deniedHelper : card.copy.helper
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }
    Row {
        id: grantedRow
        visible: card.granted
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 6
        Symbol { name: "checkmark.circle.fill"; size: 14; color: OnboardingDesign.palette.affirmative }
        Text {
            text: card.copy.grantedTitle
            textFormat: Text.PlainText
            font.pixelSize: 14
            font.weight: Font.Medium
            color: OnboardingDesign.palette.affirmative
        }
    }
}
