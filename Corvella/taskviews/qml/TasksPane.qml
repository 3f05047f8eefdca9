import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Tasks
import Corvella.Window

// One task list: its open-count line, search (from seven tasks on), project filter, rows and empty
// states, with the capture bar at its foot. Self-contained: it makes its own state over the shared
// tasks library.
Item {
    id: root
    property alias model: pane
    property alias bucket: pane.bucket
    // The window's navigation state, told when the heading scrolls away; none outside the library window.
    property QtObject navigation: null

    TasksPaneModel { id: pane }
    Component.onCompleted: pane.appear()

    LibraryPage {
        anchors.fill: parent
        title: pane.title
        subtitle: pane.openLine
        hasBar: true
        ownsScroll: true
        // The heading moves into the window's bar once it has scrolled away.
        navigation: root.navigation
        accessory: Component {
            Column {
                width: parent ? parent.width : 0
                spacing: 8
                TextField {
                    objectName: "search"
                    visible: pane.showsSearch
                    x: 16
                    width: 220
                    placeholderText: qsTr("Search")
                    text: pane.query
                    onTextChanged: pane.query = text
                }
                RowLayout {
                    visible: pane.projects.length > 0
                    x: 16
                    width: parent.width - 32
                    spacing: 12
                    Item { Layout.fillWidth: true }
                    ComboBox {
                        objectName: "projectPicker"
                        model: [qsTr("All projects")].concat(pane.projects)
                        currentIndex: pane.projectFilter.length === 0 ? 0 : pane.projects.indexOf(pane.projectFilter) + 1
                        onActivated: (index) => pane.projectFilter = index === 0 ? "" : pane.projects[index - 1]
                        ToolTip.visible: hovered
                        ToolTip.text: qsTr("Show only one project")
                    }
                }
            }
        }
        EmptyState {
            objectName: "emptyState"
            visible: pane.rows.length === 0
            width: parent.width
            title: pane.emptyState.title || ""
            systemImage: pane.emptyState.symbol || ""
            message: pane.emptyState.message || ""
        }
        TaskList {
            objectName: "rows"
            x: 16
            width: parent.width - 32
            rows: pane.rows
            ticks: pane.ticks
            onToggle: (id) => pane.toggleDone(id)
            onFile: (id, bucket) => pane.fileTask(id, bucket)
            onDeleteTask: (id) => pane.deleteTask(id)
        }
    }

    TaskCaptureBar {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        model: pane
    }

    TriageSheet {
        objectName: "triage"
        model: pane
        visible: pane.showsTriage
        anchors.centerIn: parent
    }
}
