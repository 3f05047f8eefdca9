import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// Back to the list, the task-finding line, the inspector switch and the note's actions.
Item {
    id: root
    required property NoteReaderModel model
    property bool inspectorHasRoom: false
    // Where the keyboard goes when a menu opens while it is outside the reader.
    property Item keyboardHome: null
    implicitHeight: 28

    PressButton {
        id: backButton
        objectName: "readerBack"
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: qsTr("Back to your notes")
        contentItem: Row {
            spacing: 4
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: "chevron.left"; size: 12; color: Colors.secondary }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("All notes")
                textFormat: Text.PlainText
                font.pixelSize: Typography.calloutSize
                font.weight: Font.Medium
                color: Colors.secondary
            }
        }
        onClicked: root.model.back()
    }

    function takeKeyboard() {
        const home = root.keyboardHome
        if (!home) return
        for (let item = root.Window.activeFocusItem; item; item = item.parent)
            if (item === home) return
        home.forceActiveFocus()
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Row {
            objectName: "findingTasks"
            visible: root.model.isTriaging
            spacing: 4
            anchors.verticalCenter: parent.verticalCenter
            ActivitySpinner { running: parent.visible; anchors.verticalCenter: parent.verticalCenter }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Finding tasks…")
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                font.weight: Font.Medium
                color: Colors.secondary
            }
        }
        RowActionButton {
            objectName: "inspectorSwitch"
            visible: root.inspectorHasRoom
            anchors.verticalCenter: parent.verticalCenter
            symbol: "sidebar.right"
            help: root.model.inspectorIsVisible ? qsTr("Hide info") : qsTr("Show info")
            accessibilityLabel: help
            onClicked: root.model.inspectorIsVisible = !root.model.inspectorIsVisible
        }
        Shortcut {
            sequence: "Ctrl+Alt+I"
            enabled: root.inspectorHasRoom
            onActivated: root.model.inspectorIsVisible = !root.model.inspectorIsVisible
        }
        RowActionMenu {
            id: actionsMenu
            objectName: "noteActions"
            anchors.verticalCenter: parent.verticalCenter
            symbol: "ellipsis"
            help: qsTr("What to do with this note")
            accessibilityLabel: qsTr("Note actions")
            // The search field may have kept the keyboard when the note opened; the menu gives it back to
            // where it was taken from, so it is taken for the reader first: Escape then acts on the note.
            onPressed: root.takeKeyboard()
            C.MenuItem { text: qsTr("Find tasks"); enabled: root.model.noServer.length === 0; onTriggered: root.model.findTasks() }
            C.MenuSeparator {}
            C.Menu {
                id: exportMenu
                title: qsTr("Export")
                Instantiator {
                    model: root.model.exportPieces
                    delegate: C.Menu {
                        required property var modelData
                        title: modelData.title
                        C.MenuItem { text: qsTr("Markdown") + "…"; onTriggered: root.model.exportPiece(modelData.piece, "markdown") }
                        C.MenuItem { text: qsTr("PDF") + "…"; onTriggered: root.model.exportPiece(modelData.piece, "pdf") }
                    }
                    onObjectAdded: (index, object) => exportMenu.insertMenu(index, object)
                    onObjectRemoved: (index, object) => exportMenu.removeMenu(object)
                }
            }
            C.MenuSeparator {}
            C.MenuItem { text: root.model.pinTitle; onTriggered: root.model.togglePin() }
            C.MenuItem { text: qsTr("Add to Note…"); onTriggered: root.model.addToNote() }
            C.MenuItem {
                id: continueItem
                text: qsTr("Continue Recording")
                // Read each time the menu opens; a recording started elsewhere disables it.
                enabled: actionsMenu.menu.visible && root.model.canContinueRecording()
                onTriggered: root.model.continueRecording()
            }
            C.Menu {
                id: spaceMenu
                title: qsTr("Space")
                C.MenuItem {
                    text: qsTr("No Space")
                    checkable: true
                    checked: root.model.spaceID === ""
                    onTriggered: root.model.fileInSpace("")
                }
                Instantiator {
                    model: root.model.spaces
                    delegate: C.MenuItem {
                        required property var modelData
                        text: modelData.name
                        checkable: true
                        checked: root.model.spaceID === modelData.id
                        onTriggered: root.model.fileInSpace(modelData.id)
                    }
                    onObjectAdded: (index, object) => spaceMenu.insertItem(index + 1, object)
                    onObjectRemoved: (index, object) => spaceMenu.removeItem(object)
                }
            }
            C.Menu {
                title: qsTr("Keep as")
                C.MenuItem { text: qsTr("Reference"); checkable: true; checked: root.model.role === "reference"; onTriggered: root.model.setRole("reference") }
                C.MenuItem { text: qsTr("Fleeting"); checkable: true; checked: root.model.role === "fleeting"; onTriggered: root.model.setRole("fleeting") }
                C.MenuItem { text: qsTr("Task only"); checkable: true; checked: root.model.role === "taskOnly"; onTriggered: root.model.setRole("taskOnly") }
            }
            C.MenuItem { text: qsTr("Copy Note ID"); onTriggered: root.model.copyNoteID() }
            C.MenuSeparator {}
            C.MenuItem { text: root.model.archiveTitle; onTriggered: root.model.toggleArchive() }
            C.MenuItem { text: qsTr("Delete"); onTriggered: root.model.trash() }
        }
    }
}
