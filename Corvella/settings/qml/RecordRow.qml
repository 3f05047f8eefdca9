import QtQuick
import QtQuick.Controls
import TessalineUI

// One recent dictation: a line with its app, text, time and actions; expands to the full text.
Item {
    id: row
    property var record: ({})
    property bool isExpanded: false
    property bool dividerAbove: false
    readonly property bool edited: record.edited === true
    signal copyDelivered()
    signal copyOriginal()
    signal forget()
    width: parent ? parent.width : implicitWidth
    implicitHeight: header.height + (isExpanded ? expanded.implicitHeight + 10 : 0)
    clip: true
    onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, hover.hovered ? 0.035 : 0)
    }
    HoverHandler { id: hover }
    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    Item {
        id: header
        width: row.width
        height: headerRow.implicitHeight + 20
        TapHandler { onTapped: row.isExpanded = !row.isExpanded }
        Row {
            id: headerRow
            x: 16
            y: 10
            width: parent.width - 32
            spacing: 8
            Item {
                anchors.verticalCenter: parent.verticalCenter
                width: 18
                height: 18
                readonly property bool hasApp: (row.record.app || "").length > 0
                ToolTip.visible: appHover.hovered && hasApp
                ToolTip.text: qsTr("Dictated into %1").arg(row.record.appName)
                HoverHandler { id: appHover }
                AppIconView {
                    visible: parent.hasApp
                    bundleIdentifier: parent.hasApp ? row.record.app : ""
                    size: 18
                }
                Rectangle {
                    visible: !parent.hasApp
                    anchors.fill: parent
                    radius: 4
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
                    Symbol {
                        anchors.centerIn: parent
                        name: "waveform"
                        size: 9
                        color: Colors.secondary
                    }
                }
            }
            Column {
                width: headerRow.width - 18 - actions.width - 16
                spacing: 2
                Text {
                    width: parent.width
                    text: row.record.delivered
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    font.pixelSize: Typography.body.size
                    color: Colors.primary
                }
                Row {
                    spacing: 6
                    Text {
                        text: row.record.date
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption.size
                        color: Colors.secondary
                    }
                    Rectangle {
                        visible: row.edited
                        readonly property color mark: Colors.isDark ? Qt.rgba(224 / 255, 138 / 255, 141 / 255, 1) : Colors.accent
                        width: editedRow.width + 8
                        height: editedRow.height + 4
                        radius: height / 2
                        color: Qt.rgba(mark.r, mark.g, mark.b, Colors.isDark ? 0.16 : 0.12)
                        Row {
                            id: editedRow
                            anchors.centerIn: parent
                            spacing: 2
                            Symbol { name: "sparkles"; size: 8; color: parent.parent.mark; anchors.verticalCenter: parent.verticalCenter }
                            Text {
                                text: qsTr("Edited")
                                textFormat: Text.PlainText
                                font.pixelSize: 9
                                font.weight: Font.Medium
                                color: parent.parent.mark
                            }
                        }
                    }
                }
            }
            Row {
                id: actions
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                opacity: hover.hovered || row.isExpanded ? 1 : 0.45
                RowActionButton {
                    symbol: "doc.on.doc"
                    help: row.edited ? qsTr("Copy the text that was inserted") : qsTr("Copy this dictation")
                    accessibilityLabel: qsTr("Copy")
                    confirms: true
                    onClicked: row.copyDelivered()
                }
                RowActionButton {
                    symbol: "trash"
                    help: qsTr("Delete this dictation from the history")
                    accessibilityLabel: qsTr("Delete")
                    hoverTint: "#FF3B30"
                    onClicked: row.forget()
                }
                PressButton {
                    Accessible.role: Accessible.Button
                    Accessible.name: row.isExpanded ? qsTr("Collapse") : qsTr("Expand")
                    contentItem: Symbol {
                        name: "chevron.right"
                        size: Typography.caption.size + 1
                        color: Colors.secondary
                        rotation: row.isExpanded ? 90 : 0
                    }
                    onClicked: row.isExpanded = !row.isExpanded
                }
            }
        }
    }
    Column {
        id: expanded
        visible: row.isExpanded
        x: 16
        y: header.height
        width: row.width - 32
        spacing: 8
        RecordBlock {
            visible: row.edited
            title: qsTr("As you said it")
            symbol: "waveform"
            text: row.record.original
            copyTitle: qsTr("Copy the original")
            copyHelp: qsTr("Copy the original, ready to paste over the edit")
            onCopy: row.copyOriginal()
        }
        RecordBlock {
            visible: row.edited
            title: qsTr("As it was inserted")
            symbol: "sparkles"
            text: row.record.delivered
            copyTitle: qsTr("Copy the edit")
            copyHelp: qsTr("Copy the text that was inserted")
            onCopy: row.copyDelivered()
        }
        SettingsInfoText {
            visible: row.edited
            text: qsTr("Paste it over the edit. Corvella can't swap it back for you.")
        }
        RecordBlock {
            visible: !row.edited
            title: qsTr("Transcript")
            symbol: "text.quote"
            text: row.record.delivered
        }
    }
}
