import QtQuick
import TessalineUI
import Corvella.Reader

// A body rendered from escaped rich text the model builds for the blocks in sight: nothing in it loads a resource, and a
// link is handed to the model, which opens only web and mail addresses. A body taller than `maxHeight`
// scrolls in the view itself, so that only the blocks in sight are laid out, however long it is.
Item {
    id: root
    required property NoteReaderModel model
    property real bodySize: 14
    property var blocks: model.bodyBlocks
    property real maxHeight: Infinity
    implicitHeight: list.height

    ListView {
        id: list
        objectName: "markdownBlocks"
        width: root.width
        height: Math.min(contentHeight, root.maxHeight)
        interactive: contentHeight > height
        clip: interactive
        boundsBehavior: Flickable.StopAtBounds
        cacheBuffer: 320
        // Only the keys of a block's text: the reader scrolls the page.
        keyNavigationEnabled: false
        model: root.blocks

        delegate: Item {
            id: block
            required property int index
            required property string kind
            required property int level
            required property bool joined
            required property string html
            // The gap between blocks; the pieces of one long block follow each other closely.
            readonly property real gap: index > 0 && !joined ? root.bodySize * 0.6 : 0
            width: list.width
            implicitHeight: gap + (kind === "heading" ? root.bodySize * 0.3 : 0) + line.implicitHeight
            Text {
                id: bullet
                y: block.gap
                visible: block.kind === "bullet" && !block.joined
                text: "•"
                textFormat: Text.PlainText
                font.pixelSize: root.bodySize
                color: Colors.primary
            }
            // Read-only but selectable: a passage can be marked with the mouse and copied.
            TextEdit {
                id: line
                objectName: "markdownBlock"
                x: block.kind === "bullet" ? bullet.implicitWidth + root.bodySize * 0.5 : 0
                y: block.gap + (block.kind === "heading" ? root.bodySize * 0.3 : 0)
                width: parent.width - x
                // Rich text ignores linkColor: the accent goes on each link itself.
                text: block.html.replace(/<a href=/g, "<a style=\"color:" + Colors.accent + "\" href=")
                textFormat: TextEdit.RichText
                readOnly: true
                selectByMouse: true
                selectByKeyboard: true
                activeFocusOnTab: false
                wrapMode: TextEdit.Wrap
                font.pixelSize: block.kind === "heading" ? root.bodySize + (4 - block.level) * 3 : root.bodySize
                font.weight: block.kind === "heading" ? Font.DemiBold : Font.Normal
                color: Colors.primary
                selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
                selectedTextColor: Colors.primary
                Accessible.role: block.kind === "heading" ? Accessible.Heading : Accessible.StaticText
                Accessible.name: getText(0, length)
                // A selection left in one block goes once another part of the page takes the keyboard.
                onActiveFocusChanged: if (!activeFocus) deselect()
                onLinkActivated: (link) => root.model.openLink(link)
                HoverHandler { cursorShape: line.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.IBeamCursor }
            }
        }
    }
}
