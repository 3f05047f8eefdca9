import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The note's files as a row of tiles; a click previews them in our own window.
Item {
    id: root
    required property NoteReaderModel model
    readonly property var files: model.attachments
    property var removing: null
    visible: files.length > 0
    implicitHeight: visible ? 120 : 0
    Accessible.role: Accessible.Grouping
    Accessible.name: qsTr("Attachments")

    function thumb(path) { return "image://corvella-thumbnail/" + 240 + "/" + encodeURIComponent(path) }

    Flickable {
        anchors.fill: parent
        contentWidth: row.implicitWidth
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: row
            spacing: 8
            Repeater {
                model: root.files
                PressButton {
                    id: tile
                    objectName: "attachmentTile"
                    required property var modelData
                    required property int index
                    width: 120; height: 120
                    Accessible.name: modelData.label
                    Accessible.description: qsTr("Opens a preview.")
                    background: Rectangle {
                        radius: 10
                        color: Colors.cardSurface
                        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                    }
                    contentItem: Item {
                        clip: true
                        // The whole page or picture, fitted: a PDF's first lines are its most telling part.
                        Image {
                            id: picture
                            anchors.fill: parent
                            anchors.margins: 6
                            visible: ["image", "pdf", "video"].indexOf(tile.modelData.kind) >= 0 && status === Image.Ready
                            source: ["image", "pdf", "video"].indexOf(tile.modelData.kind) >= 0 ? root.thumb(tile.modelData.path) : ""
                            asynchronous: true
                            fillMode: Image.PreserveAspectFit
                        }
                        ImageOutline {
                            visible: picture.visible
                            anchors.centerIn: picture
                            width: picture.paintedWidth
                            height: picture.paintedHeight
                        }
                        AttachmentPageCount { id: pages; path: tile.modelData.kind === "pdf" ? tile.modelData.path : "" }
                        Rectangle {
                            visible: picture.visible && pages.count > 0
                            anchors { right: parent.right; bottom: parent.bottom; margins: 6 }
                            width: pageText.implicitWidth + 10; height: pageText.implicitHeight + 4
                            radius: height / 2
                            color: Qt.rgba(0, 0, 0, 0.6)
                            Text {
                                id: pageText
                                anchors.centerIn: parent
                                text: pages.count === 1 ? qsTr("1 page") : qsTr("%1 pages").arg(pages.count)
                                font.pixelSize: 10; font.weight: Font.Medium
                                color: "white"
                            }
                        }
                        // A video's picture says it plays.
                        Rectangle {
                            objectName: "playBadge"
                            visible: picture.visible && tile.modelData.kind === "video"
                            anchors { left: parent.left; bottom: parent.bottom; margins: 6 }
                            width: 22; height: 22
                            radius: width / 2
                            color: Qt.rgba(0, 0, 0, 0.55)
                            Accessible.ignored: true
                            Symbol { anchors.centerIn: parent; anchors.horizontalCenterOffset: 1; name: "play.fill"; size: 10; color: "white" }
                        }
                        Column {
                            visible: !picture.visible
                            x: 8; y: 8
                            width: parent.width - 16
                            height: parent.height - 16
                            spacing: 4
                            Symbol { name: tile.modelData.kind === "audio" ? "waveform" : "doc"; size: 18; color: Colors.accent }
                            Item { width: 1; height: parent.height - 18 - nameText.implicitHeight - sizeText.implicitHeight - 12 }
                            Text { id: nameText; width: parent.width; text: tile.modelData.name; textFormat: Text.PlainText; maximumLineCount: 2; wrapMode: Text.WrapAnywhere; elide: Text.ElideMiddle; font.pixelSize: 11; font.weight: Font.Medium; color: Colors.primary }
                            Text { id: sizeText; text: tile.modelData.size; textFormat: Text.PlainText; font.pixelSize: 10; color: Colors.secondary }
                        }
                    }
                    onClicked: preview.showAt(index)
                    TapHandler {
                        acceptedButtons: Qt.RightButton
                        onTapped: menu.popup()
                    }
                    C.Menu {
                        id: menu
                        C.MenuItem { text: qsTr("Open"); onTriggered: preview.showAt(tile.index) }
                        C.MenuItem { text: qsTr("Copy file"); onTriggered: root.model.copyFile(tile.modelData.path) }
                        C.MenuItem { objectName: "showInFiles"; text: qsTr("Show in Files"); onTriggered: root.model.revealFile(tile.modelData.path) }
                        C.MenuSeparator {}
                        C.MenuItem { text: qsTr("Remove"); onTriggered: { root.removing = tile.modelData; confirm.open() } }
                    }
                }
            }
            // The files past the last tile: the note's folder shows them all.
            PressButton {
                objectName: "moreAttachments"
                visible: root.model.moreAttachments > 0
                width: 120; height: 120
                Accessible.name: moreText.text
                Accessible.description: qsTr("Shows the note's folder.")
                background: Rectangle {
                    radius: 10
                    color: Colors.cardSurface
                    border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                }
                contentItem: Column {
                    padding: 8
                    spacing: 4
                    Symbol { name: "folder"; size: 18; color: Colors.accent }
                    Text {
                        id: moreText
                        width: 104
                        text: qsTr("%L1 more").arg(root.model.moreAttachments)
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 11; font.weight: Font.Medium
                        color: Colors.primary
                    }
                }
                onClicked: root.model.revealFolder()
            }
        }
    }

    ConfirmationDialog {
        id: confirm
        objectName: "removeAttachmentConfirmation"
        title: qsTr("Remove this attachment?")
        message: root.removing ? qsTr("%1 is deleted from this note.").arg(root.removing.name) : ""
        actionTitle: qsTr("Remove")
        onConfirmed: root.model.removeAttachment(root.removing.path)
        onClosed: root.removing = null
    }

    NotePreviewWindow { id: preview; files: root.files }
}
