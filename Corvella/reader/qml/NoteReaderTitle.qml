import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The title as text; a click edits it in place, and only Return ends the editing. A note captured
// from a link shows the link's card under it.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 12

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
            opacity: titleMouse.pressed && canRename ? 0.75 : 1
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
            // A title shown cut is kept whole: renaming it here would save the cut one, so it is not offered.
            readonly property bool canRename: !root.model.titleIsShortened
            Accessible.role: canRename ? Accessible.Button : Accessible.StaticText
            Accessible.name: text
            Accessible.description: canRename ? qsTr("Renames the note") : reason
            readonly property string reason: qsTr("This title is too long to rename here")
            C.ToolTip.visible: titleMouse.containsMouse && !titleMouse.pressed
            C.ToolTip.delay: 600
            C.ToolTip.text: canRename ? qsTr("Click to rename") : reason
            MouseArea {
                id: titleMouse
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: label.canRename ? Qt.IBeamCursor : Qt.ArrowCursor
                onClicked: {
                    if (!label.canRename) return
                    root.model.isEditingTitle = true
                    field.forceActiveFocus()
                }
            }
        }
        TextInput {
            id: field
            objectName: "readerTitleField"
            visible: root.model.isEditingTitle
            width: parent.width
            // Laid out only while edited.
            text: root.model.isEditingTitle ? root.model.draftTitle : ""
            // Shown cut, so typing would save the cut title: the whole one is kept as it is.
            readOnly: root.model.titleIsShortened
            font.pixelSize: 30
            font.weight: Font.DemiBold
            color: Colors.primary
            selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.3)
            selectedTextColor: Colors.primary
            selectByMouse: true
            clip: true
            Accessible.role: Accessible.EditableText
            Accessible.name: qsTr("Title")
            onTextEdited: root.model.draftTitle = text
            onAccepted: root.model.submitTitle()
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
