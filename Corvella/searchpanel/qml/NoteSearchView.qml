import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Indicator

// The search panel: the field, the results or an empty state, and a footer with the key hints.
// Return, Escape and the arrows are handled by the controller before the field sees them.
Item {
    id: root
    required property var model
    required property var controller
    property var panel
    width: 680
    height: 440

    readonly property bool queryEmpty: root.model.query.length === 0
    // The field takes the keys whenever the panel comes back to the front.
    readonly property bool windowActive: Window.active
    onWindowActiveChanged: if (windowActive) field.forceActiveFocus()

    OverlayGlass { anchors.fill: parent }

    Column {
        anchors.fill: parent

        Item {
            width: parent.width
            height: 58
            Row {
                anchors.fill: parent
                anchors.leftMargin: 20
                anchors.rightMargin: 20
                spacing: 10
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "magnifyingglass"
                    size: 18
                    color: Colors.secondary
                }
                Item {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28 - 10
                    height: field.implicitHeight
                    TextInput {
                        id: field
                        objectName: "searchField"
                        anchors.left: parent.left
                        anchors.right: parent.right
                        font.pixelSize: 20
                        color: Colors.primary
                        clip: true
                        focus: true
                        onTextChanged: if (root.model.query !== text) root.model.query = text
                    }
                    Text {
                        anchors.fill: field
                        visible: field.text.length === 0 && field.preeditText.length === 0
                        text: qsTr("Search notes")
                        textFormat: Text.PlainText
                        font.pixelSize: 20
                        color: Colors.secondary
                    }
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Colors.primary; opacity: 0.5 * 0.1 }

        Item {
            id: resultsArea
            width: parent.width
            height: parent.height - 58 - 44 - 2

            ListView {
                id: list
                objectName: "results"
                anchors.fill: parent
                anchors.margins: 8
                visible: root.model.count > 0
                clip: true
                spacing: 2
                model: root.model
                currentIndex: root.model.selection
                boundsBehavior: Flickable.StopAtBounds
                highlightFollowsCurrentItem: false
                header: Text {
                    leftPadding: 10
                    rightPadding: 10
                    topPadding: 6
                    bottomPadding: 4
                    text: root.queryEmpty ? qsTr("Recent") : qsTr("Notes")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.subheadlineSize
                    font.weight: Font.DemiBold
                    color: Colors.secondary
                }
                delegate: Rectangle {
                    id: row
                    required property int index
                    required property string noteId
                    required property string title
                    required property string snippet
                    required property string spaceName
                    required property string dateText
                    required property string symbolName
                    readonly property bool selected: index === root.model.selection
                    objectName: "row" + index
                    width: ListView.view.width
                    height: 50
                    radius: 14
                    color: selected ? Colors.accent : "transparent"
                    Accessible.role: Accessible.ListItem
                    Accessible.name: title
                    Accessible.selected: selected

                    Rectangle {
                        id: tile
                        x: 10
                        anchors.verticalCenter: parent.verticalCenter
                        width: 30
                        height: 30
                        radius: 6
                        color: row.selected ? Qt.rgba(1, 1, 1, 0.2)
                                            : Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.14)
                        Symbol {
                            anchors.centerIn: parent
                            name: row.symbolName
                            size: Typography.bodySize
                            color: row.selected ? "white" : Colors.accent
                        }
                    }
                    Column {
                        anchors.left: tile.right
                        anchors.leftMargin: 10
                        anchors.right: trailing.left
                        anchors.rightMargin: 8
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            width: parent.width
                            text: row.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: 14
                            font.weight: Font.Medium
                            color: row.selected ? "white" : Colors.primary
                        }
                        Text {
                            width: parent.width
                            visible: row.snippet.length > 0
                            text: row.snippet
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Typography.calloutSize
                            color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Colors.secondary
                        }
                    }
                    Column {
                        id: trailing
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 1
                        Text {
                            anchors.right: parent.right
                            visible: row.spaceName.length > 0
                            text: row.spaceName
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadlineSize
                            font.weight: Font.Medium
                            color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Colors.secondary
                        }
                        Text {
                            anchors.right: parent.right
                            text: row.dateText
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.subheadlineSize
                            color: row.selected ? Qt.rgba(1, 1, 1, 0.8) : Colors.secondary
                        }
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        onEntered: if (root.model.selection !== row.index) root.model.selection = row.index
                        onClicked: root.controller.openRow(row.index)
                    }
                    // The title is cut to one line; hovering shows it whole, as plain text.
                    C.ToolTip {
                        objectName: "titleTip" + row.index
                        visible: rowArea.containsMouse && row.title.length > 0
                        delay: 600
                        width: Math.min(implicitWidth, 360)
                        contentItem: Text {
                            text: row.title
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: Colors.primary
                            font.pixelSize: Typography.calloutSize
                        }
                    }
                }
            }

            Column {
                anchors.centerIn: parent
                visible: root.model.count === 0
                spacing: 8
                Symbol {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: root.queryEmpty ? "note.text" : "magnifyingglass"
                    size: 28
                    color: Colors.secondary
                    opacity: 0.6
                }
                Text {
                    objectName: "emptyText"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: root.queryEmpty ? qsTr("No notes yet") : qsTr("No notes match")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.bodySize
                    color: Colors.secondary
                }
            }
        }

        Rectangle { width: parent.width; height: 1; color: Colors.primary; opacity: 0.5 * 0.1 }

        Rectangle {
            width: parent.width
            height: 44
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.03)
            Row {
                anchors.left: parent.left
                anchors.leftMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 18
                    height: 18
                    sourceSize: Qt.size(36, 36)
                    source: "qrc:/Resources/CorvellaMark.svg"
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Search Notes")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    font.weight: Font.Medium
                    color: Colors.secondary
                }
            }
            Row {
                objectName: "keyHints"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 16
                visible: root.model.hasSelectedNote
                OverlayHint { title: "Copy Text"; keys: ["Ctrl", "↩"] }
                OverlayHint { title: "Open Note"; keys: ["↩"]; emphasised: true }
            }
        }
    }

    Connections {
        target: root.model
        function onQueryChanged() {
            if (field.text !== root.model.query) field.text = root.model.query
        }
        function onSelectionChanged() {
            if (root.model.selection >= 0 && root.model.selection < list.count)
                list.positionViewAtIndex(root.model.selection, ListView.Contain)
        }
        function onFocusRequestChanged() { field.forceActiveFocus() }
    }
    Component.onCompleted: field.forceActiveFocus()
}
