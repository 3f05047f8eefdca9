import QtQuick
import TessalineUI
import QtQuick.Controls

// The 22-point trailing control of rows: a bare symbol, or a titled capsule; it can show a green
// checkmark for 1.4 s after it acts.
PressButton {
    id: control
    property string symbol: ""
    property string title: ""
    property string help: ""
    property string accessibilityLabel: ""
    property color hoverTint: "transparent"
    property bool confirms: false
    property bool didConfirm: false
    readonly property bool isHovered: hover.hovered
    readonly property bool titled: title.length > 0
    visibleSize: 22
    // Tab reaches it; a click leaves the keyboard where it was.
    focusPolicy: Qt.TabFocus
    implicitHeight: 22
    implicitWidth: titled ? titledRow.implicitWidth + 20 : 22
    Accessible.name: accessibilityLabel
    ToolTip.visible: help.length > 0 && isHovered
    ToolTip.text: help
    HoverHandler { id: hover }

    readonly property color glyphColor: didConfirm ? Colors.success
        : (titled ? Colors.primary : (isHovered && hoverTint.a > 0 ? hoverTint : Colors.secondary))
    background: Rectangle {
        radius: control.titled ? height / 2 : 6
        readonly property color base: control.hoverTint.a > 0 && !control.titled ? control.hoverTint : Colors.primary
        color: Qt.rgba(base.r, base.g, base.b, control.isHovered ? 0.12 : (control.titled ? 0.06 : 0))
        border.width: control.titled ? 1 : 0
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
        Behavior on color { FluidColorAnimation { spring: Motion.make(0.15, 1.0) } }
    }
    contentItem: Item {
        Row {
            id: titledRow
            anchors.centerIn: parent
            spacing: 4
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: control.didConfirm ? "checkmark" : control.symbol
                size: Typography.subheadlineSize + 2
                color: control.glyphColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: control.titled
                text: control.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                font.weight: Font.Medium
                color: control.glyphColor
            }
        }
    }
    Timer {
        id: confirmation
        interval: 1400
        onTriggered: control.didConfirm = false
    }
    onClicked: {
        if (!confirms) return
        didConfirm = true
        confirmation.restart()
    }
}
