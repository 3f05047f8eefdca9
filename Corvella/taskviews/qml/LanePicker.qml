import QtQuick
import TessalineUI
import Corvella.Window

// The switch between Next, Waiting and Later, each with its count; the chosen one is inverted.
Row {
    id: root
    property var lanes: []
    property string selection: "next"
    signal chose(string bucket)
    spacing: 6
    Accessible.role: Accessible.PageTabList
    Accessible.name: qsTr("List")
    Repeater {
        model: root.lanes
        delegate: FilterPill {
            required property var modelData
            objectName: "lane-" + modelData.bucket
            title: modelData.label
            isOn: root.selection === modelData.bucket
            Accessible.role: Accessible.PageTab
            Accessible.selected: isOn
            onClicked: root.chose(modelData.bucket)
        }
    }
}
