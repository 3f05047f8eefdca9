import QtQuick
import QtQuick.Controls
import TessalineUI

// One card of the dictation key picker. A key this desktop never reports stays on offer but dimmed,
// saying why when hovered; the pane ignores taps on it.
PressButton {
    id: card
    property string title: ""
    property bool isSelected: false
    property bool isAvailable: true
    property string unavailableText: ""
    height: 52
    // A dimmed card is not offered to the keyboard: nothing happens when it is chosen.
    focusPolicy: isAvailable ? Qt.TabFocus : Qt.NoFocus
    hoverEnabled: true
    ToolTip.visible: !isAvailable && hovered
    ToolTip.text: unavailableText
    Accessible.description: isAvailable ? "" : unavailableText
    Accessible.role: Accessible.RadioButton
    Accessible.name: title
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
    contentItem: Text {
        text: card.title
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.pixelSize: Typography.caption.size
        color: card.isSelected ? Colors.primary : Colors.secondary
        opacity: card.isAvailable ? 1 : 0.45
    }
}
