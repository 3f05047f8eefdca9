import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding

// One language of the grid: picked or not, the key that starts it, and a menu to make it the main one.
AbstractButton {
    id: card
    property string name: ""
    property string key: ""
    property bool isSelected: false
    property bool canPromote: false
    // The translation cards say "reached with" instead.
    property bool reachedByLetter: false
    signal promote()
    height: 52
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: isSelected
    Accessible.name: !isSelected ? name
                     : key === "" ? qsTr("%1, selected").arg(name)
                     : reachedByLetter ? qsTr("%1, selected, reached with %2").arg(name).arg(key)
                                       : qsTr("%1, selected, spoken with %2").arg(name).arg(key)
    Accessible.onPressAction: if (card.enabled) card.clicked()
    // Read by assistive technology as the card's selected state; a tap never toggles it.
    checked: isSelected
    background: Rectangle {
        radius: 12
        readonly property color tint: OnboardingDesign.palette.primary
        color: card.isSelected ? Qt.rgba(tint.r, tint.g, tint.b, 0.18)
                               : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
        border.width: card.isSelected ? 1.5 : 1
        border.color: card.isSelected ? tint : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
    }
    contentItem: Row {
        spacing: 4
        leftPadding: 10
        rightPadding: 10
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: card.isSelected ? "checkmark.circle.fill" : "circle"
            size: 14
            color: card.isSelected ? OnboardingDesign.palette.primary
                                   : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: card.width - 20 - 18 - (badge.visible ? badge.width + 4 : 0)
            text: card.name
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            maximumLineCount: card.key !== "" ? 1 : 2
            elide: Text.ElideRight
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 13 * 0.9
            font.pixelSize: 13
            color: Colors.primary
        }
        KeyBadge {
            id: badge
            anchors.verticalCenter: parent.verticalCenter
            visible: card.key !== ""
            text: card.key
        }
    }
    TapHandler {
        acceptedButtons: Qt.RightButton
        onTapped: if (card.canPromote) promoteMenu.popup()
    }
    Menu {
        id: promoteMenu
        MenuItem {
            text: qsTr("Use as my main language")
            onTriggered: card.promote()
        }
    }
}
