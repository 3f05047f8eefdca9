import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// "Translate as you talk": a letter per target language.
SettingsGroup {
    id: group
    title: qsTr("Translate as you talk")
    systemImage: "character.bubble.fill"
    TranslationGroupModel { id: translation }

    SettingsNote {
        visible: translation.mappings.length === 0
        SettingsInfoText { text: qsTr("Give a language a letter. Hold your dictation key and tap it.") }
    }
    Repeater {
        // Rows keep their delegates across changes: picking a letter keeps the keyboard in its row.
        model: KeyedRows { rows: translation.mappings; key: "code" }
        Item {
            id: mappingRow
            required property var modelData
            required property int index
            width: group.width
            height: line.height
            Rectangle {
                visible: mappingRow.index > 0
                x: 16
                width: parent.width - 16
                height: 1
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
            }
            Row {
                id: line
                x: 16
                width: parent.width - 32
                topPadding: 10
                bottomPadding: 10
                spacing: 8
                FlagView {
                    anchors.verticalCenter: parent.verticalCenter
                    languageCode: mappingRow.modelData.code
                    size: 18
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: line.width - 18 - picker.width - removeButton.width - (download.visible ? download.width + 8 : 0) - 32
                    text: mappingRow.modelData.name
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font.pixelSize: Typography.body.size
                    color: Colors.primary
                }
                Button {
                    id: download
                    visible: mappingRow.modelData.missing
                    flat: true
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: translation.downloading.length === 0
                    text: translation.downloading.length === 0 ? qsTr("Download\u2026") : qsTr("Downloading\u2026")
                    ToolTip.visible: hovered
                    ToolTip.text: qsTr("The language's data is downloaded once.")
                    onClicked: translation.download(mappingRow.modelData.code)
                }
                ShortcutPicker {
                    id: picker
                    anchors.verticalCenter: parent.verticalCenter
                    prefix: [{text: translation.keySymbol}]
                    choices: mappingRow.modelData.choices
                    selection: mappingRow.modelData.letter
                    onPicked: value => translation.setLetter(mappingRow.modelData.code, value)
                }
                RowActionButton {
                    id: removeButton
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "minus.circle.fill"
                    help: qsTr("Remove this letter")
                    accessibilityLabel: qsTr("Remove %1").arg(mappingRow.modelData.name)
                    onClicked: translation.remove(mappingRow.modelData.code)
                }
            }
        }
    }
    Rectangle {
        x: 16
        width: group.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    Item {
        width: group.width
        height: addButton.height + 20
        AbstractButton {
            FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
            id: addButton
            x: 16
            y: 10
            enabled: translation.available.length > 0
            Accessible.role: Accessible.ButtonMenu
            Accessible.name: qsTr("Add a translation language")
            contentItem: Row {
                spacing: 4
                Symbol { name: "plus"; size: Typography.calloutSize; color: Colors.accent; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    text: qsTr("Add language")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    font.weight: Font.Medium
                    color: Colors.accent
                }
            }
            onClicked: addMenu.popup(addButton, 0, addButton.height)
        }
        ChoiceMenu {
            id: addMenu
            entries: translation.available.map(l => ({title: l.name, value: l.code}))
            onChosen: value => translation.add(value)
        }
    }
    Rectangle {
        visible: translation.mappings.length > 0
        x: 16
        width: group.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    SettingsNote {
        visible: translation.mappings.length > 0
        SettingsWarning { visible: translation.hintIsWarning; text: translation.hint }
        SettingsInfoText { visible: !translation.hintIsWarning; text: translation.hint }
    }
}
