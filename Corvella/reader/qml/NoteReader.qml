import QtQuick
import TessalineUI
import Corvella.Reader
import Corvella.Tasks

// One open note: bar, meta line, title, tabs and the chosen tab's content, with the inspector beside
// it when the reader is wide enough and the user asked for it.
Item {
    id: root
    objectName: "noteReader"
    // The library window's context (set by the window when it loads the pane).
    property var library
    readonly property NoteReaderModel model: readerModel
    readonly property bool wide: width >= 900
    readonly property bool showsInspector: wide && readerModel.inspectorIsVisible && readerModel.found

    NoteReaderModel {
        id: readerModel
        library: root.library ? root.library.notesLibrary : null
        noteID: root.library ? root.library.state.openNoteID : ""
        onCloseRequested: if (root.library) root.library.state.openNoteID = ""
        onIdeaChosen: (id) => { if (root.library) root.library.state.showIdeaID(id) }
        onRelatedNoteChosen: (id) => { if (root.library) root.library.state.showNoteID(id) }
        onNoteIDChanged: root.openAfresh()
    }
    Component.onDestruction: readerModel.leave()

    // Turned to another note in place (Resurface, the search panel, a related note, a finished
    // recording), the reader opens like a fresh one: the model starts its own state again, and the
    // views holding state of their own for the note shown (edit mode, the to-dos shown, a removal being
    // confirmed, the preview) are made anew, at the top of the page. The keyboard held by one of them
    // comes to the reader, as it does when a reader opens.
    property bool built: false
    Component.onCompleted: built = true
    function openAfresh() {
        if (!built) return
        scroll.contentY = 0
        const renewed = [tabContent, attachments]
        let held = false
        for (let item = Window.activeFocusItem; item && !held; item = item.parent)
            held = renewed.indexOf(item) >= 0
        for (const views of renewed) {
            views.active = false
            views.active = true
        }
        if (held) root.forceActiveFocus()
    }

    // From the keyboard the arrows and page keys scroll the note, Home and End (with Ctrl or without)
    // go to its top and its end (Escape and Backspace, which go back to the list, are the window's).
    activeFocusOnTab: true
    Keys.onPressed: (event) => {
        const pageStep = scroll.height * 0.9
        switch (KeyboardNavigation.moveFor(event.key, event.modifiers)) {
        case KeyboardNavigation.ToStart: scroll.contentY = 0; break
        case KeyboardNavigation.ToEnd: root.scrollToEnd(); break
        case KeyboardNavigation.LineUp: root.scrollBy(-48); break
        case KeyboardNavigation.LineDown: root.scrollBy(48); break
        case KeyboardNavigation.PageUp: root.scrollBy(-pageStep); break
        case KeyboardNavigation.PageDown: root.scrollBy(pageStep); break
        default: return
        }
        event.accepted = true
    }
    function scrollBy(step) {
        scroll.contentY = Math.max(0, Math.min(scroll.contentHeight - scroll.height, scroll.contentY + step))
    }
    // The body's rows not made yet count by an average height: the page is as tall as they are only
    // once those at its end are made, which going there does. A few rounds reach the end as it is then.
    function scrollToEnd() {
        for (let round = 0; round < 8; ++round) {
            const end = Math.max(0, scroll.contentHeight - scroll.height)
            if (scroll.contentY === end) return
            scroll.contentY = end
            root.polishFrom(page)
        }
    }
    // Lays out now what waits for the next frame, the innermost first: the columns' heights follow
    // the rows just made.
    function polishFrom(item) {
        for (let i = 0; i < item.children.length; ++i) root.polishFrom(item.children[i])
        item.ensurePolished()
    }

    Flickable {
        id: scroll
        objectName: "readerScroll"
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: parent.width - (root.showsInspector ? inspector.width + 1 : 0)
        contentWidth: width
        contentHeight: page.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: page
            width: scroll.width
            implicitHeight: Math.max(column.implicitHeight + 48, scroll.height)

            // The page's own ground, moving with it. Drawn without a GPU, a window paints again only
            // where it sees something change, and after a jump of the page a strip between two rows,
            // where a line had stood, was left as it was. The ground moving repaints the whole view.
            Rectangle {
                anchors.fill: parent
                color: Colors.canvas
            }

            // A click on the page away from any control takes the keyboard from the body and the
            // comment fields, so that a written body shows as read again.
            TapHandler { onTapped: page.forceActiveFocus() }

            Text {
                visible: !readerModel.found
                x: 24; y: 24
                width: parent.width - 48
                text: qsTr("This note is no longer here.")
                textFormat: Text.PlainText
                font.pixelSize: Typography.body.size
                color: Colors.secondary
            }

            // Files dropped anywhere on the open note become its attachments; above the content, so
            // that the body editor takes only dragged text, not files.
            DropArea {
                objectName: "readerDropArea"
                z: 1
                anchors.fill: parent
                enabled: readerModel.found
                keys: ["text/uri-list"]
                onDropped: (drop) => { if (readerModel.attachDroppedFiles(drop.urls)) drop.accept(Qt.CopyAction) }
            }

            Column {
                id: column
                visible: readerModel.found
                y: 24
                width: Math.min(680, parent.width - 48)
                x: Math.max(24, (parent.width - width) / 2)
                spacing: 24

                NoteReaderBar {
                    width: parent.width
                    model: readerModel
                    inspectorHasRoom: root.wide
                    keyboardHome: root
                }
                Column {
                    width: parent.width
                    spacing: 0
                    NoteReaderMeta { width: parent.width; model: readerModel }
                    Item { width: 1; height: 8 }
                    NoteReaderTitle { width: parent.width; model: readerModel }
                    Item { width: 1; height: suggestion.visible ? 16 : 0 }
                    SpaceSuggestionLine {
                        id: suggestion
                        objectName: "spaceSuggestion"
                        visible: readerModel.suggestedSpace.length > 0
                        width: parent.width
                        spaceName: readerModel.suggestedSpace
                        onResolve: (accepted) => readerModel.settleSpaceSuggestion(accepted)
                    }
                    Item { width: 1; height: readerModel.attachments.length > 0 ? 16 : 0 }
                    Loader {
                        id: attachments
                        width: parent.width
                        sourceComponent: Component { NoteAttachmentsView { model: readerModel } }
                    }
                    Item { width: 1; height: readerModel.notice.length > 0 ? 16 : 0 }
                    FailureNote {
                        width: parent.width
                        message: readerModel.notice
                        actionTitle: readerModel.noticeOpensNote ? qsTr("Open") : ""
                        onDismissed: readerModel.dismissNotice()
                        onActed: readerModel.openNoticeNote()
                    }
                    Item { width: 1; height: readerModel.triageFailure.length > 0 ? 16 : 0 }
                    FailureNote {
                        width: parent.width
                        message: readerModel.triageFailure
                        onDismissed: readerModel.dismissFailure("triage")
                    }
                    Item { width: 1; height: 24 }
                    NoteTabStrip { width: parent.width; model: readerModel }
                    Item { width: 1; height: 24 }
                    Loader {
                        id: tabContent
                        objectName: "tabContent"
                        width: parent.width
                        sourceComponent: {
                            switch (readerModel.shownTab) {
                            case "note": return noteTab
                            case "transcript": return transcriptTab
                            case "creations": return creationsTab
                            case "todo": return todoTab
                            default: return summaryTab
                            }
                        }
                    }
                }
            }
        }
    }

    ScrollThumb { flickable: scroll }
    // The page is a stop of Tab (the arrows and page keys read it from there): its ring shows it has the
    // keyboard.
    FocusRing {
        anchors.fill: scroll
        outset: -2
        shown: root.activeFocus && KeyboardNavigation.active
    }

    Rectangle {
        visible: root.showsInspector
        x: scroll.width
        width: 1
        height: parent.height
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    NoteInspector {
        id: inspector
        objectName: "inspector"
        visible: root.showsInspector
        model: readerModel
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
    }

    Component { id: summaryTab; NoteSummaryTab { model: readerModel } }
    Component { id: creationsTab; NoteCreationsTab { model: readerModel } }
    Component { id: transcriptTab; NoteTranscriptView { model: readerModel } }
    Component {
        id: noteTab
        Column {
            spacing: 24
            NoteBodyView {
                width: parent.width
                model: readerModel
                focusOnOpen: readerModel.opensForWriting
                page: scroll
            }
            NoteHighlightsView { width: parent.width; model: readerModel }
        }
    }
    Component { id: todoTab; NoteTodoList { model: readerModel } }
    TriageSheet {
        objectName: "triageSheet"
        anchors.centerIn: parent
        model: readerModel.triage
        visible: readerModel.triage.showsTriage
    }
}
