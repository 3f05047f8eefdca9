import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Tasks

// The Spaces settings group: a row to make a Space, then every Space with its notes count, its place
// in the list, editing and deleting with a confirmation.
Column {
    id: root
    property alias model: group
    spacing: 12
    SpacesGroupModel { id: group }

    SectionHeader { title: qsTr("Spaces") }
    Text {
        text: qsTr("A note is in one Space at a time. Deleting a Space keeps every note in it.")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        width: root.width
        font.pixelSize: Typography.calloutSize
        color: Colors.secondary
    }
    RowLayout {
        width: root.width
        spacing: 8
        TextField {
            objectName: "newSpaceName"
            Layout.fillWidth: true
            placeholderText: qsTr("New Space")
            text: group.newName
            onTextChanged: group.newName = text
            onAccepted: group.create()
        }
        Button { objectName: "addSpace"; text: qsTr("Add"); enabled: group.canCreate; onClicked: group.create() }
    }
    TextField {
        width: root.width
        placeholderText: qsTr("Description")
        text: group.newDescription
        onTextChanged: group.newDescription = text
        onAccepted: group.create()
    }
    SpaceSwatchGrid {
        width: root.width
        palette: group.palette
        selected: group.newColor
        onPicked: (color) => group.newColor = color
    }
    WarningLine { visible: group.problem.length > 0; text: group.problem }

    Repeater {
        // The list is published again on every keystroke of a rename: rows are kept, and the field its keyboard.
        model: KeyedRows { rows: group.spaces }
        delegate: Column {
            id: spaceRow
            required property var modelData
            required property int index
            width: root.width
            spacing: 6
            RowLayout {
                width: parent.width
                visible: group.renaming !== spaceRow.modelData.id
                spacing: 8
                Rectangle {
                    width: 12
                    height: 12
                    radius: 6
                    color: spaceRow.modelData.color !== undefined ? spaceRow.modelData.color : Colors.secondary
                }
                Text { text: spaceRow.modelData.name; textFormat: Text.PlainText; font.pixelSize: Typography.bodySize; color: Colors.primary }
                Text { text: spaceRow.modelData.count; textFormat: Text.PlainText; font.pixelSize: Typography.caption.size; color: Colors.secondary }
                Item { Layout.fillWidth: true }
                ToolButton {
                    text: "↑"
                    Accessible.name: qsTr("Move up")
                    enabled: spaceRow.index > 0
                    onClicked: group.move(spaceRow.modelData.id, -1)
                }
                ToolButton {
                    text: "↓"
                    Accessible.name: qsTr("Move down")
                    enabled: spaceRow.index + 1 < group.spaces.length
                    onClicked: group.move(spaceRow.modelData.id, 1)
                }
                ToolButton { text: qsTr("Edit"); onClicked: group.startRename(spaceRow.modelData.id) }
                ToolButton { text: qsTr("Delete…"); onClicked: confirm.open() }
            }
            Text {
                visible: group.renaming !== spaceRow.modelData.id && spaceRow.modelData.description.length > 0
                x: 20
                width: parent.width - 20
                text: spaceRow.modelData.description
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Typography.caption.size
                color: Colors.secondary
            }
            Column {
                visible: group.renaming === spaceRow.modelData.id
                width: parent.width
                spacing: 6
                RowLayout {
                    width: parent.width
                    TextField {
                        Layout.fillWidth: true
                        placeholderText: qsTr("Name")
                        text: group.renameText
                        onTextChanged: group.renameText = text
                        onAccepted: group.commitRename()
                    }
                    Button { text: qsTr("Save"); onClicked: group.commitRename() }
                }
                TextField {
                    width: parent.width
                    placeholderText: qsTr("Description")
                    text: group.renameDescription
                    onTextChanged: group.renameDescription = text
                    onAccepted: group.commitRename()
                }
                SpaceSwatchGrid {
                    width: parent.width
                    palette: group.palette
                    selected: group.renameColor
                    onPicked: (color) => group.renameColor = color
                }
            }
            ConfirmationDialog {
                id: confirm
                title: qsTr("Delete %1?").arg(spaceRow.modelData.name)
                message: qsTr("Its notes stay in your library, outside any Space.")
                actionTitle: qsTr("Delete Space")
                cancelTitle: qsTr("Keep it")
                onConfirmed: group.remove(spaceRow.modelData.id)
            }
        }
    }
}
