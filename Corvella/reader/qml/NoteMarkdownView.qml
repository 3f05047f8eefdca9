import QtQuick
import TessalineUI
import Corvella.Reader

// A body rendered from escaped rich text the model builds for the blocks in sight: nothing in it loads a resource, and a
// link is handed to the model, which opens only web and mail addresses. The body is as tall as its blocks
// and scrolls with the page that holds it (`page`): the list is only the page's view of it, so that
// only the blocks in sight are made, however long the body is, while the keys, the wheel and the
// scroll thumb all move the page.
Item {
    id: root
    required property NoteReaderModel model
    property real bodySize: 14
    property var blocks: model.bodyBlocks
    property Flickable page: null
    implicitHeight: list.contentHeight

    // The views holding this one lay themselves out before a frame; places on the page are asked for now.
    function settle() {
        for (let item = root.parent; item; item = item.parent) item.ensurePolished()
    }
    // A row's top in this view: the body's top is the list's origin.
    function rowTop(item) { return item.y - list.originY }
    // The first row in the page's view, and where its top is from the view's top.
    function rowInView() {
        const top = root.page ? Math.max(0, root.page.contentY - root.mapToItem(root.page.contentItem, 0, 0).y) : 0
        let row = list.indexAt(0, list.originY + top)
        if (row < 0) row = top > 0 ? list.count - 1 : 0
        const item = list.itemAtIndex(row)
        return { row: row, y: item && root.page ? root.mapToItem(root.page, 0, rowTop(item)).y : 0 }
    }
    // Scrolls the page to show `row` `y` below the view's top.
    function showRow(row, y) {
        if (!root.page || row < 0 || row >= list.count) return
        list.positionViewAtIndex(row, ListView.Beginning)
        const item = list.itemAtIndex(row)
        if (!item) return
        settle()
        const inPage = root.mapToItem(root.page.contentItem, 0, rowTop(item)).y
        root.page.contentY = Math.max(0, Math.min(inPage - y, root.page.contentHeight - root.page.height))
        follow()
    }

    // The list covers the part of the body in the page's view and shows the rows there.
    property bool following: false
    property bool followAgain: false
    function follow() {
        // Moving the list makes rows, which may move its origin and the page again.
        if (following) {
            followAgain = true
            return
        }
        following = true
        for (let round = 0; round < 4; ++round) {
            followAgain = false
            place()
            if (!followAgain) break
        }
        following = false
    }
    function place() {
        if (!root.page) {
            list.y = 0
            list.contentY = list.originY
            return
        }
        const top = root.page.contentY - root.mapToItem(root.page.contentItem, 0, 0).y
        list.y = Math.max(0, Math.min(top, root.height - list.height))
        list.contentY = list.originY + list.y
        followedOrigin = list.originY
    }
    // The list places rows it has not made by their average height; when it learns better it moves
    // its origin and leaves the rows in sight where they are, and so does the page.
    property real followedOrigin: 0
    Connections {
        target: list
        function onOriginYChanged() {
            const moved = list.originY - root.followedOrigin
            if (root.page && list.y > 0 && moved !== 0)
                root.page.contentY = Math.max(0, root.page.contentY - moved)
            root.follow()
        }
        function onContentHeightChanged() { root.follow() }
        function onHeightChanged() { root.follow() }
    }
    Connections {
        target: root.page
        function onContentYChanged() { root.follow() }
        function onHeightChanged() { root.follow() }
        function onContentHeightChanged() { root.follow() }
    }
    onYChanged: follow()
    Component.onCompleted: follow()

    ListView {
        id: list
        objectName: "markdownBlocks"
        width: root.width
        height: root.page ? Math.min(contentHeight, root.page.height) : contentHeight
        // The page scrolls; the list only follows it.
        interactive: false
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
