import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The side panel of facts about the note and its first file, with the editable source address.
Flickable {
    id: root
    required property NoteReaderModel model
    width: 260
    contentWidth: width
    contentHeight: facts.height + 24
    clip: true
    boundsBehavior: Flickable.StopAtBounds

    Column {
        id: facts
        x: 24; y: 24
        width: root.width - 48
        spacing: 20
        bottomPadding: 24

        Repeater {
            model: root.model.inspectorRows
            Column {
                required property var modelData
                width: parent.width
                spacing: 2
                Text { text: modelData.label; textFormat: Text.PlainText; font.pixelSize: 11; color: Colors.secondary }
                TextEdit {
                    objectName: "inspectorValue"
                    width: parent.width
                    text: modelData.value
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: Colors.primary
                }
            }
        }
        Column {
            visible: root.model.palette.length > 0
            spacing: 2
            Text { text: qsTr("Colours"); textFormat: Text.PlainText; font.pixelSize: 11; color: Colors.secondary }
            Row {
                spacing: 6
                Repeater {
                    model: root.model.palette
                    Rectangle {
                        required property string modelData
                        width: 16; height: 16; radius: 8
                        color: /^#[0-9a-fA-F]{6}$/.test(modelData) ? modelData : "transparent"
                        border.width: 1
                        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
                        HoverHandler { id: swatchHover }
                        C.ToolTip.visible: swatchHover.hovered
                        C.ToolTip.text: modelData
                    }
                }
            }
        }
        Column {
            visible: root.model.showsSource
            width: parent.width
            spacing: 2
            Text { text: qsTr("Source"); textFormat: Text.PlainText; font.pixelSize: 11; color: Colors.secondary }
            TextInput {
                id: sourceField
                objectName: "sourceField"
                width: parent.width
                text: root.model.sourceText
                font.pixelSize: 14
                color: root.model.sourceIsInvalid ? Colors.warning : Colors.primary
                selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
                selectedTextColor: Colors.primary
                selectByMouse: true
                clip: true
                Accessible.role: Accessible.EditableText
                Accessible.name: qsTr("Source")
                onTextEdited: root.model.sourceText = text
                onAccepted: root.model.commitSource()
                Text {
                    visible: sourceField.text.length === 0
                    text: qsTr("Add a source URL")
                    textFormat: Text.PlainText
                    font: sourceField.font
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
                }
            }
            Text {
                visible: root.model.sourceIsInvalid
                width: parent.width
                text: qsTr("Only web addresses (http or https) can be kept.")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Colors.warning
            }
        }
        ReaderTextButton {
            objectName: "showInFolder"
            symbol: "folder"
            title: qsTr("Show in Files")
            C.ToolTip.visible: hovered
            C.ToolTip.text: root.model.inspectedPath
            onClicked: root.model.revealFolder()
        }
    }
    ScrollThumb { parent: root; flickable: root }
}
