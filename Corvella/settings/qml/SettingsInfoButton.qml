import QtQuick
import QtQuick.Controls
import TessalineUI

// A small info glyph that opens a popover with an explanation; it answers presses over 28 points.
PressButton {
    id: button
    property bool isPresented: false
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
        y: -height - 4
        x: (button.width - width) / 2
        visible: button.isPresented
        onClosed: button.isPresented = false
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
