import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI

// One day as a column of hours: meetings in a narrow column, task blocks in the wide one. A task dropped
// on the wide column (its id as plain text) is handed to `dropped`; blocks offer "Take this off the day".
Row {
    id: root
    property var hourLabels: []
    property real hourHeight: 56
    property var eventBoxes: []
    property var blockBoxes: []
    signal dropped(string text, real y)
    signal removeBlock(string id)
    height: hourHeight * hourLabels.length
    spacing: 0

    // What a drop on the block column does; also the entry point for tests that cannot drive a real drag.
    // Only a task's id is taken: any other text is refused.
    function dropText(text, y) {
        if (!isTaskID(text)) return false
        root.dropped(text, y)
        return true
    }
    // The first line of a drag's text in the standard form of a UUID.
    function isTaskID(text) {
        const first = (text || "").split("\n")[0]
        return /^\{?[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}?$/.test(first)
    }
    function dragText(drag) { return drag.hasText ? drag.text : drag.getDataAsString("text/plain") }

    Column {
        width: 46 + 6
        Repeater {
            model: root.hourLabels
            delegate: Item {
                required property string modelData
                width: 46
                height: root.hourHeight
                Text {
                    anchors.right: parent.right
                    text: parent.modelData
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption.size
                    color: Colors.secondary
                    opacity: 0.7
                }
            }
        }
    }
    Item {
        id: dayArea
        width: root.width - 52
        height: root.height
        Column {
            width: parent.width
            Repeater {
                model: root.hourLabels.length
                delegate: Item {
                    width: dayArea.width
                    height: root.hourHeight
                    Rectangle { width: parent.width; height: 1; color: Colors.secondary; opacity: 0.2 }
                }
            }
        }
        Row {
            width: parent.width
            height: parent.height
            spacing: 6
            Item {
                id: eventsColumn
                width: 96
                height: parent.height
                Repeater {
                    model: root.eventBoxes
                    delegate: TimelineBox {
                        required property var modelData
                        objectName: "meeting"
                        box: modelData
                        width: eventsColumn.width
                        tint: Colors.secondary
                    }
                }
            }
            Item {
                id: blockColumn
                objectName: "blockColumn"
                width: parent.width - 102
                height: parent.height
                DropArea {
                    anchors.fill: parent
                    keys: ["text/plain"]
                    onEntered: (drag) => { drag.accepted = root.isTaskID(root.dragText(drag)) }
                    onDropped: (drop) => {
                        if (root.dropText(root.dragText(drop), drop.y)) drop.acceptProposedAction()
                        else drop.accepted = false
                    }
                }
                Repeater {
                    model: root.blockBoxes
                    delegate: TimelineBox {
                        id: blockBox
                        required property var modelData
                        objectName: "block-" + modelData.id
                        box: modelData
                        width: blockColumn.width
                        tint: Colors.accent
                        TapHandler {
                            acceptedButtons: Qt.RightButton
                            onTapped: blockMenu.popup()
                        }
                        Menu {
                            id: blockMenu
                            MenuItem {
                                text: qsTr("Take this off the day")
                                onTriggered: root.removeBlock(blockBox.modelData.id)
                            }
                        }
                    }
                }
            }
        }
    }
}
