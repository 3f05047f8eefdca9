import QtQuick
import QtQuick.Window
import TessalineUI
import Corvella.Window

// The library window: sidebar and detail column, the sidebar shrinking to icons below 760 points.
Window {
    id: root
    required property LibraryWindowContext library
    readonly property bool sidebarIconOnly: width < 760
    title: library.detailTitle.length > 0 ? library.detailTitle : qsTr("Corvella")
    color: Colors.canvas
    visible: false
    // The assistant's column needs room: a window narrower than the floor is widened.
    readonly property int floorWidth: library.assistantPresented ? 956 : 640
    minimumWidth: floorWidth
    minimumHeight: 520
    onFloorWidthChanged: if (width < floorWidth) width = floorWidth

    Shortcut {
        sequence: StandardKey.Find
        onActivated: library.state.requestSearchFocus()
    }

    // A focused text field takes these keys for its own text first.
    Shortcut {
        objectName: "undoShortcut"
        sequences: [StandardKey.Undo]
        enabled: library.canUndo
        onActivated: library.undo()
    }
    Shortcut {
        objectName: "redoShortcut"
        sequence: "Ctrl+Shift+Z"
        enabled: library.canRedo
        onActivated: library.redo()
    }

    Shortcut {
        sequence: "Ctrl+Shift+R"
        enabled: library.canResurface
        onActivated: library.resurface()
    }

    // A field that edits text keeps its keys; anything else is a place to move from.
    function isTextEntry(item) {
        return item !== null && item.hasOwnProperty("cursorPosition") && !item.readOnly
    }
    // Keys no control took: Escape leaves a text field for the page, then closes the open note;
    // Backspace closes it too; Return or Down in the search field goes to what it found.
    function handleKey(event) {
        if (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier) return
        const focused = root.activeFocusItem
        const typing = root.isTextEntry(focused)
        const inSearch = focused !== null && focused.objectName === "librarySearchInput"
        switch (event.key) {
        case Qt.Key_Escape:
            if (typing) root.leaveField(focused)
            else if (root.library.showsReader) root.library.state.openNoteID = ""
            else return
            break
        case Qt.Key_Backspace:
            if (typing || !root.library.showsReader) return
            root.library.state.openNoteID = ""
            break
        case Qt.Key_Return:
        case Qt.Key_Enter:
        case Qt.Key_Down:
            if (!inSearch) return
            root.leaveField(focused)
            break
        default:
            return
        }
        event.accepted = true
    }
    // The field lets the keyboard go for good (a list it sits in would otherwise give it back).
    function leaveField(field) {
        field.focus = false
        detail.focusContent()
    }

    FocusScope {
        id: keys
        objectName: "libraryKeys"
        anchors.fill: parent
        focus: true
        Keys.onPressed: (event) => root.handleKey(event)

        Row {
            anchors.fill: parent
            LibrarySidebar {
                id: sidebar
                objectName: "librarySidebar"
                visible: root.library.sidebarVisible
                width: root.sidebarIconOnly ? 64 : 236
                height: parent.height
                library: root.library
                iconOnly: root.sidebarIconOnly
            }
            LibraryDetail {
                id: detail
                width: parent.width - (sidebar.visible ? sidebar.width : 0) - (inspector.visible ? inspector.width : 0)
                height: parent.height
                library: root.library
                sidebarIconOnly: root.sidebarIconOnly
            }
            Loader {
                id: inspector
                objectName: "assistantInspector"
                visible: root.library.assistantPresented
                active: visible
                width: Math.max(320, Math.min(520, root.width * 0.34))
                height: parent.height
                source: active ? root.library.paneFor("assistant") : ""
                onLoaded: if (item.hasOwnProperty("library")) item.library = root.library
            }
        }
    }

    // After a task was deleted: Undo brings it back, as the window's Undo does.
    UndoBanner {
        objectName: "taskUndoBanner"
        visible: root.library.showsUndoBanner
        text: qsTr("Task deleted")
        x: detail.x + (detail.width - width) / 2
        y: 54
        onUndo: root.library.undo()
        onDismiss: root.library.dismissUndoBanner()
    }
}
