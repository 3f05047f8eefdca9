import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The title as text; a click edits it in place, and only Return ends the editing.
Item {
    id: root
    required property NoteReaderModel model
    implicitHeight: model.isEditingTitle ? field.implicitHeight : label.implicitHeight

    Text {
        id: label
        objectName: "readerTitle"
        visible: !root.model.isEditingTitle
        width: parent.width
        text: root.model.draftTitle.length > 0 ? root.model.draftTitle : root.model.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 30
        font.weight: Font.DemiBold
        color: Colors.primary
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.description: qsTr("Renames the note")
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.IBeamCursor
            onClicked: {
                root.model.isEditingTitle = true
                field.forceActiveFocus()
            }
        }
    }
    C.TextField {
        id: field
        visible: root.model.isEditingTitle
        width: parent.width
        text: root.model.draftTitle
        font.pixelSize: 30
        font.weight: Font.DemiBold
        color: Colors.primary
        background: null
        padding: 0
        onTextEdited: root.model.draftTitle = text
        onAccepted: root.model.submitTitle()
    }
}
