import QtQuick
import TessalineUI
import Corvella.Reader

// A body rendered from escaped rich text the model builds: nothing in it loads a resource, and a
// link is handed to the model, which opens only web and mail addresses.
Column {
    id: root
    required property NoteReaderModel model
    property real bodySize: 14
    property var blocks: model.bodyBlocks
    spacing: bodySize * 0.6

    Repeater {
        model: root.blocks
        Item {
            id: block
            required property var modelData
            width: root.width
            implicitHeight: (modelData.kind === "heading" ? root.bodySize * 0.3 : 0) + line.implicitHeight
            Text {
                id: bullet
                visible: block.modelData.kind === "bullet"
                text: "•"
                textFormat: Text.PlainText
                font.pixelSize: root.bodySize
                color: Colors.primary
            }
            // Read-only but selectable: a passage can be marked with the mouse and copied.
            TextEdit {
                id: line
                objectName: "markdownBlock"
                x: block.modelData.kind === "bullet" ? bullet.implicitWidth + root.bodySize * 0.5 : 0
                y: block.modelData.kind === "heading" ? root.bodySize * 0.3 : 0
                width: parent.width - x
                // Rich text ignores linkColor: the accent goes on each link itself.
                text: block.modelData.html.replace(/<a href=/g, "<a style=\"color:" + Colors.accent + "\" href=")
                textFormat: TextEdit.RichText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: false
                wrapMode: TextEdit.Wrap
                font.pixelSize: block.modelData.kind === "heading" ? root.bodySize + (4 - block.modelData.level) * 3 : root.bodySize
                font.weight: block.modelData.kind === "heading" ? Font.DemiBold : Font.Normal
                color: Colors.primary
                selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
                selectedTextColor: Colors.primary
                Accessible.role: block.modelData.kind === "heading" ? Accessible.Heading : Accessible.StaticText
                Accessible.name: getText(0, length)
                // A selection left in one block goes once another part of the page takes the keyboard.
                onActiveFocusChanged: if (!activeFocus) deselect()
                onLinkActivated: (link) => root.model.openLink(link)
                HoverHandler { cursorShape: line.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }
        }
    }
}
