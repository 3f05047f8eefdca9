import QtQuick
import QtQuick.Controls
import TessalineUI

// The "ellipsis" menu of a task row: file it in another list (never Done: that is the tick), take it off
// the day where the owner offers it, or delete it.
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

    MenuItem {
        objectName: "file-next"
        visible: root.task.bucket !== "next"
        height: visible ? implicitHeight : 0
        text: qsTr("Next")
        onTriggered: root.file("next")
    }
    MenuItem {
        objectName: "file-waiting"
        visible: root.task.bucket !== "waiting"
        height: visible ? implicitHeight : 0
        text: qsTr("Waiting")
        onTriggered: root.file("waiting")
    }
    MenuItem {
        objectName: "file-later"
        visible: root.task.bucket !== "later"
        height: visible ? implicitHeight : 0
        text: qsTr("Later")
        onTriggered: root.file("later")
    }
    MenuSeparator { visible: root.offersRemove; height: visible ? implicitHeight : 0 }
    MenuItem {
        objectName: "takeOff"
        visible: root.offersRemove
        height: visible ? implicitHeight : 0
        text: qsTr("Take this off the day")
        onTriggered: root.remove()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "delete"
        text: qsTr("Delete")
        onTriggered: root.deleteTask()
    }
}
