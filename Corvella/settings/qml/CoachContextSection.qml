import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The live coach's own material: a note per kind of call and a few text files.
Column {
    id: section
    spacing: 12
    CoachContextModel { id: coachContext }

    SettingsGroup {
        width: section.width
        title: qsTr("A note for each kind of call")
        systemImage: "text.bubble"
        SettingsRowStack {
            SettingsNote {
                ComboBox {
                    model: coachContext.kinds
                    textRole: "title"
                    valueRole: "value"
                    currentIndex: {
                        for (let i = 0; i < coachContext.kinds.length; ++i)
                            if (coachContext.kinds[i].value === coachContext.who) return i
                        return -1
                    }
                    Accessible.name: qsTr("Kind of call")
                    onActivated: index => coachContext.who = coachContext.kinds[index].value
                }
                NoteEditor {
                    id: noteEditor
                    Accessible.name: qsTr("Note for this kind of call")
                    text: coachContext.note
                    onTextChanged: if (text !== coachContext.note) coachContext.note = text
                }
                SettingsInfoText {
                    width: parent.width
                    text: qsTr("Your own notes for this kind of call. They leave this computer only when you press Ask.")
                }
            }
        }
    }
    SettingsGroup {
        width: section.width
        title: qsTr("Files for the coach")
        systemImage: "doc.text"
        SettingsRowStack {
            SettingsNote {
                Repeater {
                    model: coachContext.files
                    Item {
                        required property var modelData
                        width: parent.width
                        height: 24
                        Symbol {
                            id: fileGlyph
                            name: "doc.plaintext"
                            size: Typography.body.size
                            color: Colors.secondary
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        Text {
                            x: fileGlyph.width + 6
                            width: parent.width - x - removeButton.width - 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            font.pixelSize: Typography.body.size
                            color: Colors.primary
                            ToolTip.visible: nameHover.hovered
                            ToolTip.text: modelData.name
                            HoverHandler { id: nameHover }
                        }
                        RowActionButton {
                            id: removeButton
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "minus.circle"
                            help: qsTr("Remove this file from the coach")
                            accessibilityLabel: qsTr("Remove %1").arg(modelData.name)
                            onClicked: coachContext.removeFile(modelData.id)
                        }
                    }
                }
                SettingsWarning {
                    visible: coachContext.importFailed
                    width: parent.width
                    text: qsTr("That file isn't plain text, or it's empty.")
                }
                Button {
                    text: qsTr("Add a file")
                    Accessible.name: text
                    enabled: coachContext.canAddFile
                    onClicked: coachContext.chooseFile()
                }
                SettingsInfoText {
                    width: parent.width
                    text: qsTr("Up to 5 text files, like a price list. They leave this computer only when you press Ask.")
                }
            }
        }
    }
}
