import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Corvella.Capture
import TessalineUI

// The user's microphone order: a header row for the system default, one row per ranked
// microphone (drag handle, rank, name, status, "In use", remove) and an add menu.
Column {
    id: root

    required property MicrophoneRankingModel model

    readonly property color accent: Colors.accent
    readonly property int bodySize: Typography.body.size
    readonly property int captionSize: Typography.caption.size

    spacing: 0
    width: parent ? parent.width : 360

    // Not named "drag": inside the handle's MouseArea that name is the area's own drag group.
    MicrophoneRankingDrag {
        id: dragState
        model: root.model
    }

    component InUseBadge: Rectangle {
        radius: height / 2
        color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, Opacity.subtle)
        implicitWidth: badgeText.implicitWidth + 12
        implicitHeight: badgeText.implicitHeight + 4
        Text {
            textFormat: Text.PlainText
            id: badgeText
            anchors.centerIn: parent
            text: qsTr("In use")
            color: root.accent
            font.pixelSize: 12
            font.weight: Font.Medium
        }
    }

    // Header: the system default input.
    RowLayout {
        width: root.width
        spacing: Design.spacing.compact
        Item { width: 8 }
        ColumnLayout {
            spacing: 2
            Layout.topMargin: 10
            Layout.bottomMargin: 10
            Text {
                textFormat: Text.PlainText
                text: qsTr("System default")
                font.pixelSize: root.bodySize
                color: Colors.primary
            }
            Text {
                textFormat: Text.PlainText
                visible: root.model.hasSystemDefaultName
                text: root.model.systemDefaultName
                font.pixelSize: root.captionSize
                color: Colors.secondary
            }
        }
        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
        InUseBadge { objectName: "headerInUse"; visible: root.model.systemDefaultInUse }
        Item { width: 8 }
    }

    Repeater {
        id: rows
        // A reordered row is moved, not made again, so the dropped row glides into its slot.
        model: KeyedRows { rows: root.model.ranking; key: "uid" }

        delegate: Item {
            id: row
            required property var modelData
            required property int index
            readonly property string uid: modelData.uid
            readonly property bool dragged: dragState.draggingUID === uid
            // Bound to the devices as they are now: the row may be made before they are first read.
            readonly property bool connected: root.model.connectedNames[uid] !== undefined
            readonly property string shownName: connected ? root.model.connectedNames[uid] : modelData.name

            width: root.width
            height: content.implicitHeight + 1
            z: dragged ? 1 : 0
            onHeightChanged: if (height > 0) dragState.rowStride = height

            transform: [
                Translate {
                    y: dragState.dropIndex >= 0 ? dragState.rowOffset(row.index) : 0
                    Behavior on y { enabled: dragState.dropIndex >= 0; FluidAnimation { spring: Motion.snappyTracking } }
                },
                Translate { y: row.dragged ? dragState.dragTranslation : 0 }
            ]

            Rectangle {
                anchors.fill: parent
                radius: 6
                visible: row.dragged
                color: Qt.rgba(0.5, 0.5, 0.5, 0.25)
            }
            Rectangle {
                x: 16
                width: parent.width - 16
                height: 1
                color: Colors.secondary
                opacity: Opacity.subdued
            }

            RowLayout {
                id: content
                y: 1
                width: parent.width
                spacing: Design.spacing.compact

                Accessible.role: Accessible.ListItem
                Accessible.name: row.shownName

                Item { width: 8 }
                // Drag handle.
                Item {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 24
                    Layout.topMargin: 10
                    Layout.bottomMargin: 10
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: "\u2261"
                        font.pixelSize: 16
                        font.weight: Font.DemiBold
                        color: row.dragged ? root.accent : Colors.secondary
                    }
                    ToolTip.visible: handleArea.containsMouse && !row.dragged
                    ToolTip.text: qsTr("Drag to reorder")
                    MouseArea {
                        id: handleArea
                        anchors.fill: parent
                        hoverEnabled: true
                        preventStealing: true
                        cursorShape: Qt.OpenHandCursor
                        property real startY: 0
                        property bool moved: false
                        onPressed: mouse => { startY = mapToItem(root, mouse.x, mouse.y).y; moved = false }
                        onPositionChanged: mouse => {
                            // Hover moves too (the dropped row slides under the pointer): only a held button drags.
                            if (!pressed) return
                            const dy = mapToItem(root, mouse.x, mouse.y).y - startY
                            if (!moved && Math.abs(dy) < 2) return
                            moved = true
                            dragState.dragChanged(row.uid, dy)
                        }
                        onReleased: {
                            if (!moved) return
                            moved = false
                            dragState.dragEnded(row.uid)
                            settle.restart()
                        }
                    }
                }
                // Rank badge.
                Rectangle {
                    Layout.preferredWidth: 20
                    Layout.preferredHeight: 20
                    radius: 4
                    color: Qt.rgba(root.accent.r, root.accent.g, root.accent.b, Opacity.subtle)
                    Text {
                        textFormat: Text.PlainText
                        anchors.centerIn: parent
                        text: row.index + 1
                        color: root.accent
                        font.pixelSize: 12
                        font.weight: Font.Medium
                    }
                }
                // A long name gives way, cut short, so that the row keeps to the card's width and its
                // remove button stays in reach.
                Text {
                    objectName: "microphoneName"
                    textFormat: Text.PlainText
                    text: row.shownName
                    font.pixelSize: root.bodySize
                    color: row.connected ? Colors.primary : Colors.secondary
                    elide: Text.ElideRight
                    Layout.fillWidth: true
                    Layout.minimumWidth: 40
                    Layout.maximumWidth: implicitWidth
                }
                Text {
                    textFormat: Text.PlainText
                    text: !row.connected ? qsTr("Not plugged in")
                                         : (root.model.lidClosedUIDs.indexOf(row.uid) >= 0 ? qsTr("Lid closed") : "")
                    visible: text.length > 0
                    font.pixelSize: root.captionSize
                    color: Colors.secondary
                }
                Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                InUseBadge { visible: root.model.inUseUID === row.uid }
                ToolButton {
                    text: "\u2296"
                    flat: true
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("Take this microphone off the list")
                    Accessible.name: qsTr("Remove ") + row.shownName
                    onClicked: root.model.remove(row.uid)
                }
                Item { width: 8 }

                Accessible.onIncreaseAction: root.model.moveBy(row.uid, 1)
                Accessible.onDecreaseAction: root.model.moveBy(row.uid, -1)
            }

            // Lets the dropped row glide from where it was let go into its slot.
            FluidAnimation {
                id: settle
                target: dragState
                property: "dragTranslation"
                to: 0
                spring: Motion.snappyTracking
                onFinished: dragState.settled()
            }
        }
    }

    // Add menu.
    Rectangle {
        visible: root.model.unrankedDevices.length > 0
        x: 16
        width: root.width - 16
        height: 1
        color: Colors.secondary
        opacity: Opacity.subdued
    }
    ToolButton {
        id: addButton
        visible: root.model.unrankedDevices.length > 0
        leftPadding: 16
        topPadding: 10
        bottomPadding: 10
        contentItem: Text {
            text: "+  " + qsTr("Add microphone")
            color: root.accent
            font.pixelSize: root.bodySize
            font.weight: Font.Medium
        }
        onClicked: addMenu.popup()
        Menu {
            id: addMenu
            Repeater {
                model: root.model.unrankedDevices
                MenuItem {
                    required property var modelData
                    text: modelData.name
                    onTriggered: root.model.add(modelData.uid, modelData.name)
                }
            }
        }
    }

    Text {

        textFormat: Text.PlainText
        visible: root.model.prefersBuiltInOverBluetooth
        width: root.width - 32
        x: 16
        bottomPadding: 10
        wrapMode: Text.WordWrap
        text: qsTr("Corvella records from the built-in microphone, because Bluetooth starts slower. Add your Bluetooth microphone to the list to use it.")
        font.pixelSize: root.captionSize
        color: Colors.secondary
    }
}
