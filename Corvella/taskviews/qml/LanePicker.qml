import QtQuick
import QtQuick.Controls

// The switch between Next, Waiting and Later, each with its count.
Row {
    id: root
    property var lanes: []
    property string selection: "next"
    signal chose(string bucket)
    spacing: 0
    Accessible.name: qsTr("List")
    Repeater {
        model: root.lanes
        delegate: Button {
            required property var modelData
            objectName: "lane-" + modelData.bucket
            text: modelData.label
            checkable: true
            checked: root.selection === modelData.bucket
            onClicked: root.chose(modelData.bucket)
        }
    }
}
