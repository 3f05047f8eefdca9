import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Tasks

// The Tasks and Today panes side by side, with the lists to choose from; the window of its own that the
// tray's "Tasks…" opens.
Rectangle {
    id: root
    color: Colors.windowBackground
    property string bucket: "next"

    RowLayout {
        anchors.fill: parent
        spacing: 0
        Column {
            Layout.preferredWidth: 140
            Layout.fillHeight: true
            topPadding: 16
            spacing: 2
            Repeater {
                model: [["next", qsTr("Next")], ["waiting", qsTr("Waiting")], ["later", qsTr("Later")], ["done", qsTr("Done")]]
                delegate: ItemDelegate {
                    required property var modelData
                    objectName: "list-" + modelData[0]
                    width: 140
                    text: modelData[1]
                    highlighted: root.bucket === modelData[0]
                    onClicked: root.bucket = modelData[0]
                }
            }
        }
        TasksPane {
            objectName: "tasksPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            bucket: root.bucket
        }
        TodayPane {
            objectName: "todayPane"
            Layout.preferredWidth: 420
            Layout.fillHeight: true
        }
    }
}
