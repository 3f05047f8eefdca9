import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The body: rendered while reading, a plain text area while writing, with the formatting bar, the
// slash menu on an empty line and the highlighter for a selection.
Column {
    id: root
    required property NoteReaderModel model
    property bool focusOnOpen: false
    // The reader's page, which scrolls the body with everything else on it.
    property Flickable page: null
    // Edit mode entered with "Edit" and left with Done or Escape; it lasts while focus comes and goes.
    property bool isEditing: false
    // The editor holds the keyboard focus. Another window taking the keyboard does not count as
    // leaving the editor: the page stays as it was until the user is back.
    property bool isWritingBody: false
    readonly property bool editing: isEditing || isWritingBody || model.draftBody.length === 0
    onFocusOnOpenChanged: if (focusOnOpen) Qt.callLater(area.forceActiveFocus)
    // The editor has no selection until the caret is first placed; until then commands work at the
    // end of the draft, not at the text area's resting caret at 0.
    property bool hasSelection: false
    spacing: 12

    readonly property var barCommands: [
        { id: "heading1", title: qsTr("Heading 1"), symbol: "textformat.size.larger" },
        { id: "heading2", title: qsTr("Heading 2"), symbol: "textformat.size" },
        { id: "bulletList", title: qsTr("Bullet list"), symbol: "list.bullet" },
        { id: "bold", title: qsTr("Bold"), symbol: "bold" },
        { id: "italic", title: qsTr("Italic"), symbol: "italic" }
    ]
    readonly property var slashCommands: [
        { id: "text", title: qsTr("Text"), symbol: "textformat" },
        { id: "heading1", title: qsTr("Heading 1"), symbol: "textformat.size.larger" },
        { id: "heading2", title: qsTr("Heading 2"), symbol: "textformat.size" },
        { id: "heading3", title: qsTr("Heading 3"), symbol: "textformat.size.smaller" },
        { id: "bulletList", title: qsTr("Bullet list"), symbol: "list.bullet" }
    ]

    Item {
        id: editRow
        visible: !root.editing
        width: parent.width
        height: editButton.implicitHeight
        z: 1
        // While the body is read further down the button rides along at the view's top, so that
        // editing starts at the place read.
        readonly property real stuck: root.stuckBy(editRow, root.page ? root.page.contentY : 0)
        transform: Translate { y: editRow.stuck }
        Rectangle {
            visible: editRow.stuck > 0
            anchors { fill: parent; topMargin: -6; bottomMargin: -6 }
            color: Colors.canvas
        }
        ReaderTextButton {
            id: editButton
            objectName: "editBody"
            symbol: "square.and.pencil"
            title: root.model.bodyIsOnlySourceLink ? qsTr("Add a note") : qsTr("Edit")
            onClicked: root.startEditing()
        }
    }
    NoteMarkdownView {
        id: reading
        visible: !root.editing && !root.model.bodyIsOnlySourceLink
        width: parent.width
        model: root.model
        // Laid out only while read: typing does not render the page it hides.
        blocks: root.editing ? null : root.model.bodyBlocks
        page: root.page
    }

    // The formatting bar stays in view while the pointer is over the body.
    HoverHandler { id: pageHover }

    // The formatting bar and Done ride along at the view's top while a long part is written.
    Item {
        id: editBar
        visible: root.editing
        width: parent.width
        height: bar.implicitHeight
        z: 1
        readonly property real stuck: root.stuckBy(editBar, root.page ? root.page.contentY : 0)
        transform: Translate { y: editBar.stuck }
        Rectangle {
            visible: editBar.stuck > 0
            anchors { fill: parent; topMargin: -6; bottomMargin: -6 }
            color: Colors.canvas
        }
        Row {
            id: bar
            spacing: 6
            // Only the pointer's coming and going is animated; focus wakes the bar at once.
            property real hoverOpacity: pageHover.hovered ? 1 : 0.4
            Behavior on hoverOpacity { FluidAnimation { spring: Motion.snappyTracking } }
            opacity: area.activeFocus ? 1 : hoverOpacity
            Repeater {
                model: root.barCommands
                RowActionButton {
                    required property var modelData
                    symbol: modelData.symbol
                    help: modelData.title
                    accessibilityLabel: modelData.title
                    onClicked: root.run(modelData.id)
                }
            }
            RowActionButton {
                objectName: "highlightButton"
                symbol: "highlighter"
                help: qsTr("Highlight the selected passage")
                accessibilityLabel: qsTr("Highlight")
                enabled: area.selectedText.length > 0
                onClicked: root.model.highlight(area.selectedText, root.model.editStart + area.selectionStart)
            }
            ReaderTextButton {
                objectName: "doneEditing"
                visible: root.model.draftBody.length > 0
                title: qsTr("Done")
                symbol: "checkmark"
                onClicked: { root.model.commitDrafts(); root.finishEditing() }
            }
        }
    }
    ReaderTextButton {
        objectName: "editEarlier"
        visible: root.editing && root.model.hasTextBeforeEdited
        symbol: "chevron.up"
        title: qsTr("Edit the text before")
        onClicked: { root.model.editEarlier(); area.forceActiveFocus() }
    }
    TextEdit {
        id: area
        objectName: "bodyEditor"
        readonly property string placeholderText: root.model.bodyPlaceholder
        visible: root.editing
        width: parent.width
        height: Math.max(240, implicitHeight)
        // Laid out only while written: reading does not lay out the text it hides. A long body is
        // edited a part at a time.
        text: root.editing ? root.model.editedText : ""
        // Shown cut, so typing would save the cut text: the whole one is kept as it is. Typing kept from
        // before is not in yet.
        readOnly: root.model.bodyIsShortened || root.model.typingComesBack
        textFormat: TextEdit.PlainText
        wrapMode: TextEdit.Wrap
        font.pixelSize: 14
        color: Colors.primary
        selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
        selectedTextColor: Colors.primary
        selectByMouse: true
        Text {
            visible: area.text.length === 0 && !area.preeditText
            width: parent.width
            text: area.placeholderText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: area.font
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
        }
        Accessible.name: qsTr("Note")
        // The reader may make this view before its note is found: the note's arrival counts as opening.
        Component.onCompleted: if (root.focusOnOpen) Qt.callLater(area.forceActiveFocus)
        // Loading the draft moves the caret too; only a caret moved in the focused editor counts.
        onCursorPositionChanged: {
            if (activeFocus) root.hasSelection = true
            if (text === shownText) shownCaret = cursorPosition
        }
        onSelectionStartChanged: if (activeFocus) root.hasSelection = true
        onSelectionEndChanged: if (activeFocus) root.hasSelection = true
        // The text and caret as last shown: a text set from the model (a change from elsewhere merged in
        // under the typing) puts the caret back at 0, and what is typed next would land there.
        property string shownText: ""
        property int shownCaret: 0
        onTextChanged: {
            const before = shownText, caret = shownCaret
            shownText = text
            if (text === root.model.editedText) {
                if (activeFocus && before.length > 0) cursorPosition = root.caretAfterChange(before, caret, text)
                shownCaret = cursorPosition
                return
            }
            shownCaret = cursorPosition
            if (!root.editing) return
            root.model.editedText = text
            // A "/" alone on its line opens the line menu; any other change closes it. The caret has
            // moved past the typed character only once this change is through.
            Qt.callLater(root.followSlash)
        }
        // Ctrl+Home and Ctrl+End go to the note's start and end, not only the part edited.
        Keys.onPressed: (event) => {
            if (event.modifiers !== Qt.ControlModifier) return
            if (event.key === Qt.Key_End && root.model.hasTextAfterEdited) {
                root.model.editAround(root.model.draftBody.length)
                area.cursorPosition = area.length
            } else if (event.key === Qt.Key_Home && root.model.hasTextBeforeEdited) {
                root.model.editAround(0)
                area.cursorPosition = 0
            } else {
                return
            }
            event.accepted = true
        }
        // What is typed shows where it goes: the page follows the caret.
        onCursorRectangleChanged: if (activeFocus) root.showCaret()
        Keys.onEscapePressed: (event) => {
            // An empty draft has no reading page to return to: the key is left alone.
            if (root.model.draftBody.length === 0) { event.accepted = false; return }
            root.model.commitDrafts()
            root.finishEditing()
        }
        onActiveFocusChanged: {
            if (activeFocus) root.isWritingBody = true
            else Qt.callLater(root.followFocusLoss)
        }
    }
    ReaderTextButton {
        objectName: "editLater"
        visible: root.editing && root.model.hasTextAfterEdited
        symbol: "chevron.down"
        title: qsTr("Edit the text after")
        onClicked: { root.model.editLater(); area.forceActiveFocus() }
    }
    C.Popup {
        id: slash
        objectName: "slashMenu"
        width: 180
        padding: 4
        y: area.cursorRectangle.y + area.cursorRectangle.height + 4
        x: area.cursorRectangle.x
        parent: area
        background: Rectangle {
            radius: 8
            color: Colors.cardSurface
            border.width: 1
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
        }
        contentItem: Column {
            Repeater {
                model: root.slashCommands
                C.ItemDelegate {
                    id: row
                    required property var modelData
                    width: 172
                    leftPadding: 10; rightPadding: 10; topPadding: 6; bottomPadding: 6
                    text: modelData.title
                    contentItem: Row {
                        spacing: 8
                        Symbol {
                            anchors.verticalCenter: parent.verticalCenter
                            name: row.modelData.symbol
                            size: 13
                            color: Colors.secondary
                        }
                        Text {
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.body.size
                            color: Colors.primary
                        }
                    }
                    onClicked: root.pickSlash(modelData.id)
                }
            }
        }
    }

    function settle() { reading.settle() }
    // Where the caret at `caret` in `before` stands in `after`: after the same text before it, or before the
    // same text after it (the change was on the other side); else where it was.
    function caretAfterChange(before, caret, after) {
        if (after.startsWith(before.slice(0, caret))) return caret
        const tail = before.slice(caret)
        if (after.endsWith(tail)) return after.length - tail.length
        return Math.min(caret, after.length)
    }
    // How far `item` of this view is moved down to stay at the top of the page's view, within the body.
    function stuckBy(item, contentY) {
        if (!root.page) return 0
        const top = root.mapToItem(root.page.contentItem, 0, item.y).y
        return Math.max(0, Math.min(contentY - top, root.height - item.y - item.height))
    }
    // Where `item`'s `y` is on the page, and the part of the page in view.
    function pageY(item, y) { return item.mapToItem(root.page.contentItem, 0, y).y }
    function scrollPage(to) {
        root.page.contentY = Math.max(0, Math.min(to, root.page.contentHeight - root.page.height))
    }
    function showCaret() {
        if (!root.page) return
        root.settle()
        const caret = area.cursorRectangle
        const top = pageY(area, caret.y), bottom = top + caret.height
        const margin = Math.min(48, root.page.height / 4)
        if (top < root.page.contentY + margin) scrollPage(top - margin)
        else if (bottom > root.page.contentY + root.page.height - margin) scrollPage(bottom + margin - root.page.height)
    }
    // Editing starts at the place read: the part edited holds the block at the view's top, which stays
    // where it was on the screen with the caret at its start. A page read from its top stays as it is.
    function startEditing() {
        const place = root.page ? reading.rowInView() : { row: 0, y: 0 }
        const offset = place.row > 0 ? root.model.bodyBlocks.offsetOf(place.row) : 0
        root.model.editAround(offset)
        root.isEditing = true
        area.forceActiveFocus()
        if (place.row === 0) return
        root.placeCaret(offset)
        root.settle()
        scrollPage(pageY(area, area.positionToRectangle(offset - root.model.editStart).y) - place.y)
        root.showCaret()
    }
    // Reading again shows the block edited at the view's top where its text was.
    function finishEditing() {
        let place = null
        if (root.page) {
            root.settle()
            const top = root.page.contentY - pageY(area, 0)
            if (top > 0) {
                const at = area.positionAt(0, top)
                place = { offset: root.model.editStart + at,
                          y: pageY(area, area.positionToRectangle(at).y) - root.page.contentY }
            }
        }
        root.isEditing = false
        root.isWritingBody = false
        area.focus = false
        if (!place) return
        root.settle()
        reading.showRow(root.model.bodyBlocks.rowAt(place.offset), place.y)
    }
    // Checked once the focus change is through, when the window's own activation is known.
    function followFocusLoss() {
        if (!area.activeFocus && area.Window.active) root.isWritingBody = false
    }
    // Offsets in the draft; the editor's own count from where its part starts.
    function selectedRange() {
        const start = root.model.editStart
        if (!root.hasSelection) return { location: start + area.length, length: 0 }
        return { location: start + area.selectionStart, length: area.selectionEnd - area.selectionStart }
    }
    function caretOffset() {
        return root.model.editStart + (root.hasSelection ? area.selectionEnd : area.length)
    }
    function placeCaret(offset) {
        area.cursorPosition = Math.max(0, Math.min(offset - root.model.editStart, area.length))
    }
    function run(command) {
        // The text area follows the model's draft through its binding.
        const range = selectedRange()
        root.placeCaret(root.model.applyCommand(command, range.location, range.length))
        root.hasSelection = true
        area.forceActiveFocus()
    }
    function followSlash() {
        if (!area.inputMethodComposing && root.model.isSlashLine(root.model.editStart + area.cursorPosition)) slash.open()
        else slash.close()
    }
    function pickSlash(command) {
        slash.close()
        root.placeCaret(root.model.pickSlashCommand(command, caretOffset()))
        root.hasSelection = true
        area.forceActiveFocus()
    }
}
