import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The title as text; a click edits it in place, and only Return ends the editing. A title too long to
// show whole is edited from the part shown: unchanged it stays whole, changed it becomes what the field
// holds, as the line over the field says. A note captured from a link shows the link's card under it.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 12

    // Above the field: under it, the part of a long title can fill the page and push it out of view.
    Text {
        id: cutNote
        objectName: "readerTitleCutNote"
        visible: root.model.isEditingTitle && root.model.titleFieldHoldsPart
        width: parent.width
        text: qsTr("Only part of this title can be shown. Change it, and the title becomes what is below.")
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
    }
    Item {
        width: parent.width
        implicitHeight: root.model.isEditingTitle ? field.implicitHeight : label.implicitHeight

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
            opacity: titleMouse.pressed ? 0.75 : 1
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.description: qsTr("Renames the note")
            C.ToolTip.visible: titleMouse.containsMouse && !titleMouse.pressed
            C.ToolTip.delay: 600
            C.ToolTip.text: qsTr("Click to rename")
            MouseArea {
                id: titleMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.IBeamCursor
                onClicked: {
                    root.model.isEditingTitle = true
                    field.forceActiveFocus()
                    // Most often a title cut short is given a new one: typing replaces all of it.
                    if (root.model.titleFieldHoldsPart) field.selectAll()
                }
            }
        }
        TextInput {
            id: field
            objectName: "readerTitleField"
            visible: root.model.isEditingTitle
            width: parent.width
            // Laid out only while edited.
            text: root.model.isEditingTitle ? root.model.titleForEditing : ""
            // Over the lines the title took: on one line a long title shows only a stretch of its middle.
            wrapMode: TextInput.Wrap
            font.pixelSize: 30
            font.weight: Font.DemiBold
            color: Colors.primary
            selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
            selectedTextColor: Colors.primary
            selectByMouse: true
            clip: true
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Title")
            Accessible.description: cutNote.visible ? cutNote.text : ""
            onTextEdited: root.model.draftTitle = text
            onAccepted: root.model.submitTitle()
            // The field does not take Ctrl+Home and Ctrl+End itself: they go to its ends, dropping the
            // selection (with Shift, selecting to there), as in any text field.
            Keys.onPressed: (event) => {
                if (event.matches(StandardKey.MoveToStartOfDocument)) field.cursorPosition = 0
                else if (event.matches(StandardKey.MoveToEndOfDocument)) field.cursorPosition = field.length
                else if (event.matches(StandardKey.SelectStartOfDocument)) field.moveCursorSelection(0)
                else if (event.matches(StandardKey.SelectEndOfDocument)) field.moveCursorSelection(field.length)
                else return
                event.accepted = true
            }
            Text {
                visible: field.text.length === 0
                text: qsTr("Title")
                textFormat: Text.PlainText
                font: field.font
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
            }
        }
    }

    // The card's view lives with the link code; it is made only for notes that have a card.
    Loader {
        objectName: "readerLinkCard"
        active: root.model.hasLinkCard
        visible: active
        width: Math.min(root.width, 520)
        Component.onCompleted: setSource("qrc:/Corvella/QuickCapture/qml/LinkCardView.qml",
                                         { card: root.model.linkCard })
    }
}
