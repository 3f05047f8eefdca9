import QtQuick
import TessalineUI

// One piece written from a note or an idea: its kind, its text, and copy, write again and delete.
Column {
    id: root
    property string title: ""
    property string text: ""
    // A new version is being written: only "Write it again" waits.
    property bool isWorking: false
    // Whether a new version can be asked for at all (not without a server).
    property bool canRedo: true
    signal copy()
    signal redo()
    signal remove()
    spacing: 10

    Text { text: root.title; textFormat: Text.PlainText; font.pixelSize: 17; font.weight: Font.DemiBold; color: Colors.primary }
    TextEdit {
        width: parent.width
        text: root.text
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 14
        color: Colors.primary
    }
    Row {
        spacing: 8
        RowActionButton {
            objectName: "copyCreation"
            symbol: "doc.on.doc"
            title: qsTr("Copy")
            help: qsTr("Copy this, ready to paste")
            accessibilityLabel: qsTr("Copy")
            confirms: true
            onClicked: root.copy()
        }
        RowActionButton {
            objectName: "redoCreation"
            visible: root.canRedo
            symbol: "arrow.clockwise"
            title: qsTr("Write it again")
            help: qsTr("Write it again")
            accessibilityLabel: qsTr("Write it again")
            enabled: !root.isWorking
            onClicked: root.redo()
        }
        RowActionButton {
            objectName: "deleteCreation"
            symbol: "trash"
            title: qsTr("Delete")
            help: qsTr("Delete")
            accessibilityLabel: qsTr("Delete")
            onClicked: root.remove()
        }
    }
}
