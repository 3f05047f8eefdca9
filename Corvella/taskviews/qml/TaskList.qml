import QtQuick
import QtQuick.Controls
import TessalineUI

// Task rows with their tick and actions (the "…" menu, or a right-click on the row); rows marked
// draggable carry their id as plain text.
Column {
    id: root
    property var rows: []
    property bool offersRemove: false
    // The owner's waiting tick-offs (`TaskTicks`): a tick lands even when its row goes meanwhile.
    property var ticks: null
    signal toggle(string id)
    signal file(string id, string bucket)
    signal deleteTask(string id)
    signal remove(string id)
    width: parent ? parent.width : implicitWidth

    Repeater {
        // A row lives as long as its task: a tick waiting out its delay survives other rows' changes.
        model: KeyedRows { rows: root.rows }
        delegate: Item {
            id: rowItem
            required property var modelData
            objectName: "task-" + modelData.id
            width: root.width
            height: taskRow.implicitHeight
            Drag.active: dragArea.drag.active
            Drag.dragType: Drag.Automatic
            Drag.supportedActions: Qt.CopyAction
            Drag.mimeData: ({ "text/plain": modelData.id })
            Drag.hotSpot.x: 8
            Drag.hotSpot.y: 8
            MouseArea {
                id: dragArea
                anchors.fill: parent
                enabled: rowItem.modelData.draggable
                drag.target: rowItem.modelData.draggable ? dragProxy : null
                acceptedButtons: Qt.LeftButton
                propagateComposedEvents: true
                onPressed: (mouse) => {
                    mouse.accepted = rowItem.modelData.draggable
                    if (mouse.accepted)
                        dragPreview.grabToImage(result => rowItem.Drag.imageSource = result.url)
                }
            }
            Item { id: dragProxy }
            // A right-click anywhere on the row opens the row's "…" menu where the pointer is.
            TapHandler {
                acceptedButtons: Qt.RightButton
                onTapped: actions.menu.popup()
            }
            // What travels under the pointer: the title on its own, drawn out of sight.
            Rectangle {
                id: dragPreview
                x: -width - 10000
                width: previewTitle.implicitWidth + 16
                height: previewTitle.implicitHeight + 16
                radius: 6
                color: Colors.windowBackground
                Text {
                    id: previewTitle
                    x: 8
                    y: 8
                    text: rowItem.modelData.title
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    color: Colors.primary
                }
            }
            TaskRow {
                id: taskRow
                width: parent.width
                title: rowItem.modelData.title
                subtitle: rowItem.modelData.subtitle
                isDone: rowItem.modelData.isDone
                onToggle: function () { root.toggle(rowItem.modelData.id) }
                pendingTick: root.ticks ? (root.ticks.pendingCount, root.ticks.isPending(rowItem.modelData.id)) : false
                onTickOff: root.ticks ? function () { root.ticks.tickOff(rowItem.modelData.id) } : null
                Symbol {
                    visible: rowItem.modelData.needsWaitingOn === true
                    name: "exclamationmark.triangle.fill"
                    color: Colors.amber
                    size: 14
                    ToolTip.visible: warnHover.hovered
                    ToolTip.text: qsTr("Say who you are waiting on, or this one goes quiet")
                    HoverHandler { id: warnHover }
                }
                TaskActionsMenu {
                    id: actions
                    task: rowItem.modelData
                    offersRemove: root.offersRemove
                    onFile: (bucket) => root.file(rowItem.modelData.id, bucket)
                    onDeleteTask: root.deleteTask(rowItem.modelData.id)
                    onRemove: root.remove(rowItem.modelData.id)
                }
            }
        }
    }
}
