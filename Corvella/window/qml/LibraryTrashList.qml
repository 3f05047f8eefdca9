import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The Trash: every trashed note with its days left, to restore or delete now, and the whole
// Trash to empty. Each way of deleting for good asks first.
LibraryPage {
    id: root
    required property LibraryTrashModel trash
    // The settings page around it scrolls.
    ownsScroll: false
    title: qsTr("Trash")
    subtitle: qsTr("Deleted forever after 30 days.")
    trailing: Component {
        C.Button {
            objectName: "emptyTrash"
            visible: root.trash.count > 0
            text: qsTr("Empty Trash\u2026")
            onClicked: emptyConfirmation.open()
        }
    }

    Text {
        visible: root.trash.count === 0
        width: parent.width
        topPadding: 48
        horizontalAlignment: Text.AlignHCenter
        text: qsTr("Deleted captures stay here for 30 days.")
        font.pixelSize: 13
        color: Colors.secondary
    }
    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.trash
            delegate: Rectangle {
                id: row
                required property string noteID
                required property string title
                required property string daysLeft
                width: parent.width
                height: 74
                radius: 20
                color: Colors.cardSurface
                Column {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - buttons.width - 40
                    spacing: 8
                    Text {
                        width: parent.width
                        text: row.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: Colors.primary
                    }
                    Text { text: row.daysLeft; font.pixelSize: 11; font.weight: Font.Medium; color: Colors.secondary }
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    C.Button { text: qsTr("Restore"); onClicked: root.trash.restore(row.noteID) }
                    C.Button { text: qsTr("Delete now\u2026"); onClicked: deleteConfirmation.open() }
                }
                C.Dialog {
                    id: deleteConfirmation
                    parent: C.Overlay.overlay
                    anchors.centerIn: parent
                    modal: true
                    title: qsTr("Delete this note for good?")
                    C.Label { text: qsTr("It skips the 30 days. This can't be undone.") }
                    footer: C.DialogButtonBox {
                        C.Button { text: qsTr("Delete now"); onClicked: { root.trash.deleteNow(row.noteID); deleteConfirmation.close() } }
                        C.Button { text: qsTr("Cancel"); onClicked: deleteConfirmation.close() }
                    }
                }
            }
        }
    }
    C.Dialog {
        id: emptyConfirmation
        parent: C.Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Empty the Trash?")
        C.Label { text: qsTr("These notes are deleted for good. This can't be undone.") }
        footer: C.DialogButtonBox {
            C.Button { text: qsTr("Empty Trash"); onClicked: { root.trash.emptyTrash(); emptyConfirmation.close() } }
            C.Button { text: qsTr("Cancel"); onClicked: emptyConfirmation.close() }
        }
    }
}
