import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Meetings

// The files waiting to become notes, as one card at the top of the notes list: a row per file with
// its length, status, waveform and actions, and a switch that combines them into one note.
Item {
    id: card
    required property PendingTranscriptionsModel queue
    readonly property color tertiary: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.26)
    function primaryAt(opacity) {
        return Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, opacity)
    }

    implicitWidth: 460
    property real maximumRowsHeight: 480
    implicitHeight: queue.count > 0 ? surface.height : 0
    visible: queue.count > 0

    Rectangle {
        id: surface
        objectName: "pendingCard"
        width: card.width
        height: rows.height + (combine.visible ? combine.height + 1 : 0)
        radius: 20
        color: Colors.cardSurface

        // Only the rows in sight are made: a drop of thousands of files lays out a few of them, and the
        // card scrolls past a screenful.
        ListView {
            id: rows
            objectName: "jobRows"
            width: parent.width
            height: Math.min(contentHeight, card.maximumRowsHeight)
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            model: card.queue
            delegate: jobRow
            // Rows below one that leaves move up with the spring of its removal.
            displaced: Transition {
                FluidAnimation { property: "y"; spring: Motion.make(0.4, 0.88) }
            }
        }
        Rectangle {
            objectName: "combineSeparator"
            visible: combine.visible
            x: 60
            y: rows.height
            width: parent.width - 60
            height: 1
            color: card.primaryAt(0.1)
        }
        PressButton {
            id: combine
            objectName: "combineRow"
            visible: card.queue.count > 1
            y: rows.height + 1
            width: parent.width
            implicitHeight: combineLabel.implicitHeight + 24
            Accessible.role: Accessible.CheckBox
            Accessible.name: combineText.text
            Accessible.checked: card.queue.combining
            Accessible.selected: card.queue.combining
            onClicked: card.queue.combining = !card.queue.combining
            HoverHandler { id: combineHover }
            background: RowHighlight { hovered: combineHover.hovered; bottomRounded: true }
            contentItem: Item {
                Row {
                    id: combineLabel
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 12
                    Item {
                        width: 32
                        height: 32
                        Symbol {
                            objectName: "combineSwitch"
                            anchors.centerIn: parent
                            name: card.queue.combining ? "checkmark.circle.fill" : "circle"
                            size: Typography.title3Size
                            color: card.queue.combining ? Colors.accent : Colors.secondary
                        }
                    }
                    Text {
                        id: combineText
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Combine into one note")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body.size
                        color: Colors.primary
                        width: parent.width - 32 - countText.width - 46 - 3 * 12
                        elide: Text.ElideRight
                    }
                    Text {
                        id: countText
                        objectName: "combineCount"
                        anchors.verticalCenter: parent.verticalCenter
                        text: card.queue.countText
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption.size
                        color: card.tertiary
                    }
                    Item { width: 46; height: 1 }
                }
            }
        }
        ImageOutline {
            anchors.fill: parent
            radius: parent.radius
        }
    }

    // The hover background of a row; the card's rounded corners are kept at its ends.
    component RowHighlight: Item {
        property bool hovered: false
        property bool topRounded: false
        property bool bottomRounded: false
        property color fill: card.primaryAt(hovered ? 0.035 : 0)
        Behavior on fill { FluidColorAnimation { spring: Motion.make(0.15, 1.0) } }
        Rectangle {
            anchors.fill: parent
            radius: parent.topRounded || parent.bottomRounded ? 20 : 0
            color: parent.fill
        }
        Rectangle {  // squares the corners that are not the card's
            visible: parent.topRounded !== parent.bottomRounded
            width: parent.width
            height: Math.min(20, parent.height / 2)
            y: parent.topRounded ? parent.height - height : 0
            color: parent.fill
        }
    }

    Component {
        id: jobRow
        Item {
            id: row
            objectName: "jobRow"
            required property int index
            required property string jobId
            required property string fileName
            required property string symbol
            required property string durationText
            required property string status
            required property string statusText
            required property string reason
            required property var levels
            required property int heard
            required property bool isRecognised
            readonly property bool muted: status === "failed" || status === "cancelled"
            readonly property bool isHovered: hover.hovered
            width: rows.width
            height: (index > 0 ? 1 : 0) + content.implicitHeight + 24
            HoverHandler { id: hover }

            Rectangle {
                objectName: "rowSeparator"
                visible: row.index > 0
                x: 60
                width: parent.width - 60
                height: 1
                color: card.primaryAt(0.1)
            }
            RowHighlight {
                y: row.index > 0 ? 1 : 0
                width: parent.width
                height: parent.height - y
                hovered: row.isHovered
                topRounded: row.index === 0
                bottomRounded: card.queue.count === 1
            }
            Row {
                id: content
                x: 16
                y: (row.index > 0 ? 1 : 0) + 12
                width: parent.width - 32
                spacing: 12
                Rectangle {
                    objectName: "fileTile"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    radius: 10
                    color: row.muted ? card.primaryAt(0.06)
                                     : Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.14)
                    Symbol {
                        objectName: "fileSymbol"
                        anchors.centerIn: parent
                        name: row.symbol
                        size: Typography.title3Size
                        color: row.muted ? Colors.secondary : Colors.accent
                    }
                }
                Column {
                    id: texts
                    width: content.width - 32 - 46 - 2 * 12
                    spacing: 6
                    Row {
                        width: parent.width
                        spacing: 6
                        Text {
                            id: name
                            objectName: "fileName"
                            text: row.fileName
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.body.size
                            font.weight: Font.Medium
                            color: Colors.primary
                            elide: Text.ElideMiddle
                            maximumLineCount: 1
                            width: Math.min(implicitWidth, parent.width - length.width - badge.width - 8 - 12)
                            ToolTip.visible: nameHover.hovered && truncated
                            ToolTip.text: row.fileName
                            HoverHandler { id: nameHover }
                        }
                        Text {
                            id: length
                            objectName: "lengthText"
                            // No width binding: a Text measures its implicit width lazily, and reading it in a
                            // binding of its own width is a binding loop. Hidden, the row gives it no room.
                            visible: row.durationText.length > 0
                            anchors.baseline: name.baseline
                            text: row.durationText
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.caption.size
                            color: card.tertiary
                        }
                        Item {
                            width: Math.max(8, parent.width - name.width - length.width - badge.width - 12)
                            height: 1
                        }
                        Item {
                            id: badge
                            width: row.status === "failed" ? warning.width : statusLabel.implicitWidth
                            height: name.height
                            Symbol {
                                id: warning
                                objectName: "warningBadge"
                                visible: row.status === "failed"
                                anchors.verticalCenter: parent.verticalCenter
                                name: "exclamationmark.triangle.fill"
                                size: Typography.caption.size
                                color: Colors.warning
                                Accessible.ignored: true
                            }
                            Text {
                                id: statusLabel
                                objectName: "statusBadge"
                                visible: row.status !== "failed"
                                anchors.baseline: parent.top
                                anchors.baselineOffset: name.baselineOffset
                                text: row.statusText
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.caption.size
                                font.weight: Font.Medium
                                maximumLineCount: 1
                                color: row.status === "queued" ? card.tertiary : Colors.secondary
                            }
                        }
                    }
                    Item {
                        objectName: "failureReason"
                        property alias text: reasonText.text
                        visible: row.status === "failed"
                        width: parent.width
                        height: visible ? Math.max(20, reasonText.implicitHeight) : 0
                        Text {
                            id: reasonText
                            width: parent.width
                            text: row.reason
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.caption.size
                            color: Colors.secondary
                            wrapMode: Text.Wrap
                            maximumLineCount: 2
                            elide: Text.ElideRight
                        }
                    }
                    WaveformStrip {
                        objectName: "waveformStrip"
                        visible: row.status !== "failed"
                        width: parent.width
                        height: visible ? 20 : 0
                        levels: row.levels
                        heard: row.heard
                        restColor: card.primaryAt(0.16)
                        heardColor: row.isRecognised ? Colors.accent : card.primaryAt(0.32)
                        Accessible.ignored: true
                    }
                }
                Item {
                    width: 46
                    height: 22
                    anchors.verticalCenter: parent.verticalCenter
                    opacity: row.isHovered ? 1 : 0.45
                    Row {
                        anchors.right: parent.right
                        spacing: 2
                        RowActionButton {
                            objectName: "stopButton"
                            visible: row.status === "transcribing"
                            symbol: "stop.fill"
                            help: qsTr("Stop transcribing this file")
                            accessibilityLabel: qsTr("Cancel")
                            onClicked: card.queue.stop(row.jobId)
                        }
                        RowActionButton {
                            objectName: "retryButton"
                            visible: row.muted
                            symbol: "arrow.clockwise"
                            help: qsTr("Transcribe this file again")
                            accessibilityLabel: qsTr("Retry")
                            onClicked: card.queue.retry(row.jobId)
                        }
                        RowActionButton {
                            objectName: "removeButton"
                            symbol: "trash"
                            help: qsTr("Take this file off the list")
                            accessibilityLabel: qsTr("Remove")
                            hoverTint: Colors.recordRed
                            onClicked: card.queue.remove(row.jobId)
                        }
                    }
                }
            }
        }
    }
}
