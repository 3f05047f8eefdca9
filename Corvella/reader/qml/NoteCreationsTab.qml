import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The pieces written from the note, then an offer for every kind not written yet.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 24

    Repeater {
        model: root.model.creations
        Column {
            required property var modelData
            width: root.width
            spacing: 8
            Text { text: modelData.title; textFormat: Text.PlainText; font.pixelSize: 17; font.weight: Font.DemiBold; color: Colors.primary }
            TextEdit {
                width: parent.width
                text: modelData.text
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
                    onClicked: root.model.copyText(modelData.text)
                }
                RowActionButton {
                    symbol: "arrow.clockwise"
                    title: qsTr("Write it again")
                    help: qsTr("Write it again")
                    accessibilityLabel: qsTr("Write it again")
                    enabled: !root.model.isBusy
                    onClicked: root.model.repurpose(modelData.target, true)
                }
                RowActionButton {
                    symbol: "trash"
                    title: qsTr("Delete")
                    help: qsTr("Delete")
                    accessibilityLabel: qsTr("Delete")
                    onClicked: root.model.deleteCreation(modelData.target)
                }
            }
        }
    }

    FailureNote {
        width: parent.width
        message: root.model.creationFailure
        onDismissed: root.model.dismissFailure("creation")
    }

    Column {
        visible: root.model.remainingTargets.length > 0
        width: parent.width
        spacing: 12
        Text { text: qsTr("Create from this note"); textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.secondary }
        Repeater {
            model: root.model.remainingTargets
            PressButton {
                id: row
                required property var modelData
                readonly property bool drafting: root.model.repurposingTarget === modelData.target
                width: parent.width
                enabled: !root.model.isBusy
                opacity: root.model.repurposingTarget.length > 0 && !drafting ? 0.5 : 1
                Accessible.name: modelData.title
                background: Rectangle { radius: 12; color: Colors.cardSurface; border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08) }
                contentItem: Item {
                    implicitHeight: texts.implicitHeight + 32
                    Symbol {
                        objectName: "creationSymbol"
                        x: 16
                        width: 28
                        anchors.verticalCenter: parent.verticalCenter
                        name: row.modelData.symbol
                        size: Typography.title3Size
                        color: Colors.accent
                    }
                    Column {
                        id: texts
                        x: 16 + 28 + 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - x - 40
                        spacing: 2
                        Text { text: row.modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Colors.primary }
                        Text {
                            width: parent.width
                            text: row.drafting ? qsTr("Drafting %1…").arg(row.modelData.title.toLowerCase()) : row.modelData.detail
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 12
                            color: Colors.secondary
                        }
                    }
                    ActivitySpinner { visible: row.drafting; running: visible; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } }
                    Symbol { visible: !row.drafting; name: "chevron.right"; size: 12; color: Colors.secondary; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } }
                }
                onClicked: root.model.repurpose(modelData.target, false)
            }
        }
    }
}
