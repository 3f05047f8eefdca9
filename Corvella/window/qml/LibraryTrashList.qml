import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The Trash: every trashed note with its days left, to restore or delete now, and the whole
// Trash to empty. Each way of deleting for good asks first.
LibraryPage {
    id: root
    objectName: "libraryTrashList"
    property LibraryTrashModel trash: LibraryTrashModel {}
    // The settings page around it scrolls.
    ownsScroll: false
    title: qsTr("Trash")
    subtitle: qsTr("Deleted forever after 30 days.")
    trailing: Component {
        RowActionButton {
            objectName: "emptyTrash"
            visible: root.trash.count > 0
            symbol: "trash"
            title: qsTr("Empty Trash\u2026")
            help: qsTr("Delete every note in the Trash for good")
            accessibilityLabel: title
            onClicked: emptyConfirmation.open()
        }
    }

    Text {
        objectName: "trashEmptyMessage"
        visible: root.trash.count === 0
        width: parent.width
        topPadding: 48
        horizontalAlignment: Text.AlignHCenter
        text: root.trash.loading ? qsTr("Loading notes\u2026") : qsTr("Deleted captures stay here for 30 days.")
        textFormat: Text.PlainText
        font.pixelSize: Typography.bodySize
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
                objectName: "trashRow:" + noteID
                width: parent.width
                height: Math.max(text.implicitHeight, buttons.height) + 32
                radius: 20
                color: Colors.cardSurface
                Column {
                    id: text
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
                        HoverHandler { id: titleHover }
                        C.ToolTip.visible: titleHover.hovered && truncated
                        C.ToolTip.text: row.title
                    }
                    Text {
                        text: row.daysLeft
                        textFormat: Text.PlainText
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: Colors.secondary
                    }
                }
                Row {
                    id: buttons
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    RowActionButton {
                        objectName: "restoreNote"
                        symbol: "tray.and.arrow.up"
                        title: qsTr("Restore")
                        help: qsTr("Bring this note back to the library")
                        accessibilityLabel: qsTr("Restore %1").arg(row.title)
                        onClicked: root.trash.restore(row.noteID)
                    }
                    RowActionButton {
                        objectName: "deleteNow"
                        symbol: "trash"
                        title: qsTr("Delete now\u2026")
                        help: qsTr("Delete this note for good")
                        accessibilityLabel: qsTr("Delete %1 now").arg(row.title)
                        onClicked: deleteConfirmation.open()
                    }
                }
                ConfirmationDialog {
                    id: deleteConfirmation
                    objectName: "deleteConfirmation"
                    title: qsTr("Delete this note for good?")
                    message: qsTr("It skips the 30 days. This can't be undone.")
                    actionTitle: qsTr("Delete now")
                    onConfirmed: root.trash.deleteNow(row.noteID)
                }
            }
        }
    }
    ConfirmationDialog {
        id: emptyConfirmation
        objectName: "emptyConfirmation"
        title: qsTr("Empty the Trash?")
        message: qsTr("These notes are deleted for good. This can't be undone.")
        actionTitle: qsTr("Empty Trash")
        onConfirmed: root.trash.emptyTrash()
    }
}
