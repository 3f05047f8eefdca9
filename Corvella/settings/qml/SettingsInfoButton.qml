import QtQuick
import QtQuick.Controls
import TessalineUI

// A small info glyph that opens a popover with an explanation; it answers presses over 28 points.
PressButton {
    id: button
    property bool isPresented: false
    objectName: "settingsInfoButton"
    visibleSize: glyph.size
    implicitWidth: glyph.size
    implicitHeight: glyph.size
    Accessible.name: qsTr("More info")
    Accessible.description: text
    ToolTip.visible: hover.hovered && !isPresented
    ToolTip.text: text
    HoverHandler { id: hover }
    contentItem: Symbol {
        id: glyph
        name: "info.circle"
        size: Typography.calloutSize
        color: Colors.secondary
    }
    onClicked: isPresented = !isPresented
    Popup {
        id: popover
        y: -height - 4
        x: (button.width - width) / 2
        // Above the glyph; below it when the window has no room above, so that it never covers
        // the glyph that closes it.
        onAboutToShow: y = button.mapToItem(null, 0, 0).y >= implicitHeight + 4 ? -implicitHeight - 4 : button.height + 4
        visible: button.isPresented
        onClosed: button.isPresented = false
        // A press on the button itself is left to its click, which closes the popover; closing it
        // on the press too would have the click open it again at once.
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutsideParent
        padding: 16
        contentItem: Text {
            width: 240
            text: button.text
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.body.size
            color: Colors.primary
        }
    }
}
