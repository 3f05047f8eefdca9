import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The note's tasks once it has any; before that the summary's action items, each one click from
// becoming a task.
Column {
    id: root
    required property NoteReaderModel model
    readonly property bool hasTasks: root.model.todoTaskCount > 0
    // Rows laid out at most: a note can carry far more to-dos than a view can hold; more come a page at a time.
    property int shown: 200
    readonly property int page: 200
    spacing: 12

    component Label: Text {
        textFormat: Text.PlainText
        font.pixelSize: 11
        font.weight: Font.DemiBold
        font.capitalization: Font.AllUppercase
        font.letterSpacing: 0.7
        color: Colors.secondary
    }

    Label {
        visible: !root.hasTasks && root.model.todoActionCount > 0
        text: qsTr("Out of this note")
    }
    Column {
        visible: !root.hasTasks
        width: parent.width
        spacing: 8
        Repeater {
            model: root.hasTasks ? [] : (root.model.todoActionCount, root.model.todoActionsUpTo(root.shown))
            Rectangle {
                id: action
                required property var modelData
                required property int index
                width: parent.width
                // Padded around the text: the button rises to its first line and stands out of the row.
                implicitHeight: actionText.implicitHeight + 32
                radius: 20
                color: Colors.cardSurface
                Row {
                    id: actionRow
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 12
                    C.AbstractButton {
                        id: file
                        width: 28; height: 28
                        y: -5
                        enabled: !action.modelData.isFiled
                        hoverEnabled: true
                        Accessible.role: action.modelData.isFiled ? Accessible.StaticText : Accessible.Button
                        Accessible.name: action.modelData.isFiled ? qsTr("Already in your tasks") : qsTr("Add to your tasks")
                        C.ToolTip.visible: hovered
                        C.ToolTip.text: Accessible.name
                        contentItem: Item {
                            Symbol {
                                anchors.centerIn: parent
                                visible: action.modelData.isFiled
                                name: "checkmark.circle.fill"
                                size: 20
                                color: Colors.success
                            }
                            // The plus in its ring, drawn here: the symbol set has the plus alone.
                            Rectangle {
                                anchors.centerIn: parent
                                visible: !action.modelData.isFiled
                                width: 19; height: 19; radius: 9.5
                                color: "transparent"
                                border.width: 1.6
                                border.color: Colors.accent
                                Symbol { anchors.centerIn: parent; name: "plus"; size: 11; color: Colors.accent }
                            }
                        }
                        onClicked: root.model.addToTasks(action.index)
                    }
                    TextEdit {
                        id: actionText
                        width: parent.width - file.width - parent.spacing
                        text: action.modelData.text
                        textFormat: TextEdit.PlainText
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.Wrap
                        font.pixelSize: 15
                        color: Colors.primary
                    }
                }
            }
        }
    }

    Label {
        visible: root.hasTasks
        text: qsTr("In your tasks")
    }
    Rectangle {
        visible: root.hasTasks
        width: parent.width
        implicitHeight: tasks.implicitHeight + 24
        radius: 20
        color: Colors.cardSurface
        Column {
            id: tasks
            x: 12; y: 12
            width: parent.width - 24
            Repeater {
                model: KeyedRows { rows: (root.model.todoTaskCount, root.model.todoTasksUpTo(root.shown)) }
                TaskRow {
                    required property var modelData
                    width: tasks.width
                    title: modelData.title
                    subtitle: modelData.subtitle
                    isDone: modelData.done
                    onToggle: function () { root.model.toggleTaskDone(modelData.id) }
                    pendingTick: root.model.ticks ? (root.model.ticks.pendingCount, root.model.ticks.isPending(modelData.id)) : false
                    onTickOff: root.model.ticks ? function () { root.model.ticks.tickOff(modelData.id) } : null
                }
            }
        }
    }

    PressButton {
        objectName: "showMoreTodos"
        readonly property int total: root.hasTasks ? root.model.todoTaskCount : root.model.todoActionCount
        visible: total > root.shown
        text: qsTr("Show %1 more").arg(Math.min(root.page, total - root.shown))
        Accessible.role: Accessible.Button
        Accessible.name: text
        contentItem: Text {
            text: parent.text
            textFormat: Text.PlainText
            font.pixelSize: 13
            font.weight: Font.Medium
            color: Colors.accent
        }
        onClicked: root.shown += root.page
    }
}
