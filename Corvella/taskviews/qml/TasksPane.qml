import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Tasks

// One task list: its open-count line, search (from seven tasks on), project filter, rows and empty
// states, with the capture bar at its foot. Self-contained: it makes its own state over the shared
// tasks library.
Item {
    id: root
    property alias model: pane
    property alias bucket: pane.bucket

    TasksPaneModel { id: pane }
    Component.onCompleted: pane.appear()

    ColumnLayout {
        anchors.fill: parent
        anchors.bottomMargin: 78
        spacing: 8

        Column {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 16
            spacing: 2
            Text {
                text: pane.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.title2Size
                font.weight: Font.Bold
                color: Colors.primary
            }
            Text {
                objectName: "openLine"
                text: pane.openLine
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                color: Colors.secondary
            }
        }
        TextField {
            objectName: "search"
            visible: pane.showsSearch
            Layout.leftMargin: 16
            Layout.preferredWidth: 220
            placeholderText: qsTr("Search")
            text: pane.query
            onTextChanged: pane.query = text
        }
        RowLayout {
            visible: pane.projects.length > 0
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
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
        ScrollView {
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true
            Column {
                width: parent.width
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
                    onToggle: (id) => pane.toggleDone(id)
                    onFile: (id, bucket) => pane.fileTask(id, bucket)
                    onDeleteTask: (id) => pane.deleteTask(id)
                }
            }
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
