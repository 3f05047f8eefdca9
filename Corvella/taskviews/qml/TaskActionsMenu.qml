import QtQuick
import QtQuick.Controls
import TessalineUI

// The "ellipsis" menu of a task row: file it in another list (the row's `fileTargets`; never Done: that is
// the tick), take it off the day where the owner offers it, or delete it.
RowActionMenu {
    id: root
    property var task: ({})
    property bool offersRemove: false
    signal file(string bucket)
    signal remove()
    signal deleteTask()
    symbol: "ellipsis"
    help: qsTr("What to do with this task")
    accessibilityLabel: qsTr("Task actions")

    Instantiator {
        id: targets
        model: root.task.fileTargets || []
        delegate: MenuItem {
            id: target
            required property var modelData
            objectName: "file-" + modelData.bucket
            text: modelData.title
            contentItem: Row {
                spacing: 8
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: target.modelData.symbol; size: 13; color: Colors.secondary }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: target.text
                    textFormat: Text.PlainText
                    color: Colors.primary
                }
            }
            onTriggered: root.file(modelData.bucket)
        }
        onObjectAdded: (index, object) => root.menu.insertItem(index, object)
        onObjectRemoved: (index, object) => root.menu.removeItem(object)
    }
    MenuSeparator { objectName: "removeDivider"; visible: root.offersRemove; height: visible ? implicitHeight : 0 }
    MenuItem {
        objectName: "takeOff"
        visible: root.offersRemove
        height: visible ? implicitHeight : 0
        text: qsTr("Take this off the day")
        onTriggered: root.remove()
    }
    MenuSeparator { objectName: "deleteDivider" }
    MenuItem {
        objectName: "delete"
        text: qsTr("Delete")
        onTriggered: root.deleteTask()
    }
}
