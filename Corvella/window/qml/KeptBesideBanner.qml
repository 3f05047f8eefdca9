import QtQuick
import TessalineUI
import Corvella.Window

// Two versions of a note that could not be merged: the note kept one, the other stands beside it as a note
// of its own. Each note opens from here; put away with its button.
GlassSurface {
    id: card
    required property KeptBesideNotice notice
    objectName: "keptBesideBanner"
    radius: 14
    visible: notice.shown
    implicitHeight: column.implicitHeight + 20
    Accessible.role: Accessible.AlertMessage
    Accessible.name: message.text
    Symbol {
        id: sign
        x: 12
        y: 12
        name: "exclamationmark.triangle.fill"
        size: 13
        color: Colors.amber
    }
    Column {
        id: column
        x: sign.x + sign.width + 8
        y: 10
        width: card.width - x - dismiss.width - 20
        spacing: 8
        Text {
            id: message
            objectName: "keptBesideText"
            width: parent.width
            text: card.notice.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Colors.primary
        }
        Row {
            spacing: 16
            PressButton {
                objectName: "openKeptBeside"
                focusPolicy: Qt.TabFocus
                Accessible.name: besideLabel.text
                contentItem: Text {
                    id: besideLabel
                    text: qsTr("Open “%1”").arg(card.notice.besideTitle)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    width: Math.min(implicitWidth, column.width * 0.6 - 8)
                    font.pixelSize: 12
                    font.weight: Font.DemiBold
                    color: Colors.accentText
                }
                onClicked: card.notice.openBeside()
            }
            PressButton {
                objectName: "openKeptNote"
                focusPolicy: Qt.TabFocus
                Accessible.name: noteLabel.text
                contentItem: Text {
                    id: noteLabel
                    text: qsTr("Open “%1”").arg(card.notice.noteTitle)
                    textFormat: Text.PlainText
                    elide: Text.ElideMiddle
                    width: Math.min(implicitWidth, column.width * 0.4 - 8)
                    font.pixelSize: 12
                    color: Colors.accentText
                }
                onClicked: card.notice.openNote()
            }
        }
    }
    PressButton {
        id: dismiss
        objectName: "dismissKeptBeside"
        focusPolicy: Qt.TabFocus
        onGlass: true
        anchors.right: parent.right
        anchors.rightMargin: 10
        y: 10
        Accessible.name: qsTr("Dismiss")
        contentItem: Symbol { name: "xmark"; size: 10; color: Colors.secondary }
        onClicked: card.notice.dismiss()
    }
}
