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
    // The height of the reader's page in sight: a longer body scrolls within it.
    property real pageHeight: Infinity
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

    Row {
        visible: !root.editing
        spacing: 16
        ReaderTextButton {
            objectName: "editBody"
            symbol: "square.and.pencil"
            title: root.model.bodyIsOnlySourceLink ? qsTr("Add a note") : qsTr("Edit")
            onClicked: root.startEditing()
        }
    }
    NoteMarkdownView {
        visible: !root.editing && !root.model.bodyIsOnlySourceLink
        width: parent.width
        model: root.model
        // Laid out only while read: typing does not render the page it hides.
        blocks: root.editing ? null : root.model.bodyBlocks
        maxHeight: root.pageHeight
    }

    // The formatting bar stays in view while the pointer is over the body.
    HoverHandler { id: pageHover }

    Row {
        visible: root.editing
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
        // Shown cut, so typing would save the cut text: the whole one is kept as it is.
        readOnly: root.model.bodyIsShortened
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
        onCursorPositionChanged: if (activeFocus) root.hasSelection = true
        onSelectionStartChanged: if (activeFocus) root.hasSelection = true
        onSelectionEndChanged: if (activeFocus) root.hasSelection = true
        onTextChanged: {
            if (!root.editing || text === root.model.editedText) return
            root.model.editedText = text
            // A "/" alone on its line opens the line menu; any other change closes it. The caret has
            // moved past the typed character only once this change is through.
            Qt.callLater(root.followSlash)
        }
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

    function startEditing() {
        root.model.editAround(0)
        root.isEditing = true
        area.forceActiveFocus()
    }
    function finishEditing() {
        root.isEditing = false
        root.isWritingBody = false
        area.focus = false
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
