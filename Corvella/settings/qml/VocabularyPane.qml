import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Spoken punctuation and numbers, the word replacements (typed and learned), and learning.
SettingsPaneContainer {
    id: pane
    VocabularyModel { id: vocabulary }
    SettingValue { id: punctuation; key: "voice_normalize_punctuation"; defaultValue: true }
    SettingValue { id: numbers; key: "voice_normalize_spoken_numbers"; defaultValue: true }
    SettingValue { id: learning; key: "voice_learn_corrections"; defaultValue: false }

    SettingsGroup {
        title: qsTr("Spoken punctuation")
        systemImage: "text.quote"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Turn spoken punctuation into characters")
                isOn: punctuation.value
                onToggled: on => punctuation.value = on
            }
            SettingsToggleRow {
                title: qsTr("Spoken numbers")
                isOn: numbers.value
                onToggled: on => numbers.value = on
            }
            SettingsNote {
                property bool dividerAbove: false
                SettingsInfoText { text: qsTr("Say comma, period, question mark or new line to write the character.") }
            }
        }
    }

    SettingsGroup {
        title: qsTr("Word replacements")
        systemImage: "character.book.closed.fill"
        Item {
            visible: vocabulary.hasWords
            width: parent.width
            height: visible ? 44 : 0
            TextField {
                id: search
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 32 - (filterBar.visible ? filterBar.width + 8 : 0)
                placeholderText: qsTr("Search")
                text: vocabulary.query
                Accessible.name: qsTr("Search replacements")
                onTextEdited: vocabulary.query = text
            }
            TabBar {
                id: filterBar
                visible: vocabulary.showsLearned
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                currentIndex: ["all", "typed", "learned"].indexOf(vocabulary.filter)
                Accessible.name: qsTr("Show")
                Repeater {
                    model: [qsTr("All"), qsTr("Typed"), qsTr("Learned")]
                    TabButton {
                        required property string modelData
                        required property int index
                        text: modelData
                        width: implicitWidth
                        onClicked: vocabulary.filter = ["all", "typed", "learned"][index]
                    }
                }
            }
        }
        SettingsNote {
            visible: !vocabulary.hasWords
            SettingsInfoText { text: qsTr("Add a spelling Corvella often gets wrong.") }
        }
        Text {
            visible: vocabulary.hasWords && vocabulary.rows.length === 0
            width: parent.width
            height: 56
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: qsTr("Nothing matches that.")
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
        ListView {
            id: list
            objectName: "replacementsList"
            visible: vocabulary.hasWords && vocabulary.rows.length > 0
            width: parent.width
            height: visible ? Math.min(count, 9) * 28 + 8 : 0
            clip: true
            // Rows keep their delegates across edits: the field being typed in keeps the keyboard.
            model: KeyedRows { rows: vocabulary.rows }
            focus: true
            keyNavigationEnabled: true
            // The row that starts being edited is scrolled into view once the list holds it.
            readonly property string editingId: vocabulary.editing
            onEditingIdChanged: Qt.callLater(() => {
                const at = vocabulary.rows.findIndex(r => r.id === list.editingId)
                if (at >= 0) list.positionViewAtIndex(at, ListView.Contain)
            })
            Keys.onDeletePressed: vocabulary.requestRemovalOfSelection()
            Keys.onReturnPressed: event => {
                const selected = vocabulary.rows.filter(r => r.selected)
                if (vocabulary.editing.length === 0 && selected.length === 1) vocabulary.startEditing(selected[0].id)
                else event.accepted = false
            }
            delegate: Rectangle {
                id: row
                required property var modelData
                required property int index
                width: list.width
                height: 28
                color: modelData.selected ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.18)
                       : (index % 2 ? Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.03) : "transparent")
                Accessible.role: Accessible.ListItem
                Accessible.name: (modelData.heard.length ? modelData.heard : qsTr("Heard as")) + " \u2192 "
                                 + (modelData.written.length ? modelData.written : qsTr("Written as"))
                Accessible.selectable: true
                Accessible.selected: modelData.selected
                MouseArea {
                    anchors.fill: parent
                    acceptedButtons: Qt.LeftButton | Qt.RightButton
                    onClicked: mouse => {
                        list.forceActiveFocus()
                        if (mouse.button === Qt.RightButton) {
                            if (!row.modelData.selected) vocabulary.setSelected(row.modelData.id, true, false)
                            contextMenu.popup()
                            return
                        }
                        vocabulary.setSelected(row.modelData.id, !(row.modelData.selected && (mouse.modifiers & Qt.ControlModifier)),
                                               (mouse.modifiers & Qt.ControlModifier) !== 0)
                    }
                    onDoubleClicked: vocabulary.startEditing(row.modelData.id)
                }
                Row {
                    visible: !row.modelData.editing
                    x: 16
                    width: parent.width - 32
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        width: Math.min(implicitWidth, (parent.width - 40) / 2)
                        elide: Text.ElideRight
                        text: row.modelData.heard.length ? row.modelData.heard : qsTr("Heard as")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body.size
                        color: Colors.secondary
                    }
                    Symbol { name: "arrow.right"; size: Typography.caption.size; color: Colors.secondary; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width - x - (sparkles.visible ? 20 : 0)
                        elide: Text.ElideRight
                        text: row.modelData.written.length ? row.modelData.written : qsTr("Written as")
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.body.size
                        font.weight: Font.Medium
                        color: row.modelData.written.length ? Colors.primary : Colors.secondary
                    }
                    Symbol {
                        id: sparkles
                        visible: row.modelData.learned
                        name: "sparkles"
                        size: Typography.caption.size
                        color: Colors.secondary
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("Learned")
                        ToolTip.visible: sparkleHover.hovered
                        ToolTip.text: qsTr("Corvella learned this from your correction.")
                        HoverHandler { id: sparkleHover }
                    }
                }
                Row {
                    visible: row.modelData.editing
                    x: 16
                    width: parent.width - 32
                    height: parent.height
                    spacing: 8
                    TextField {
                        id: heard
                        width: (parent.width - 24) / 2
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: qsTr("Heard as")
                        Accessible.name: qsTr("Heard as")
                        Component.onCompleted: {
                            text = row.modelData.heard
                            // A row made for editing (a new replacement) starts in its first field.
                            if (row.modelData.editing) Qt.callLater(() => { if (row.modelData.editing) heard.forceActiveFocus() })
                        }
                        onVisibleChanged: if (visible) { text = row.modelData.heard; forceActiveFocus() }
                        onTextEdited: vocabulary.setHeard(row.modelData.id, text)
                        onAccepted: written.forceActiveFocus()
                        onActiveFocusChanged: if (!activeFocus && !written.activeFocus) Qt.callLater(row.leaveIfUnfocused)
                    }
                    Symbol { name: "arrow.right"; size: Typography.caption.size; color: Colors.secondary; anchors.verticalCenter: parent.verticalCenter }
                    TextField {
                        id: written
                        width: (parent.width - 24) / 2
                        height: 24
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: qsTr("Written as")
                        Accessible.name: qsTr("Written as")
                        font.weight: Font.Medium
                        Component.onCompleted: text = row.modelData.written
                        onTextEdited: vocabulary.setWritten(row.modelData.id, text)
                        // Return ends the edit: the field gives up its focus, which the list would hand back to it.
                        onAccepted: { focus = false; list.forceActiveFocus() }
                        onActiveFocusChanged: if (!activeFocus && !heard.activeFocus) Qt.callLater(row.leaveIfUnfocused)
                    }
                }
                function leaveIfUnfocused() {
                    if (!heard.activeFocus && !written.activeFocus && row.modelData.editing) vocabulary.commitEditing()
                }
            }
            Menu {
                id: contextMenu
                readonly property var selectedIds: vocabulary.rows.filter(r => r.selected).map(r => r.id)
                MenuItem {
                    text: qsTr("Edit")
                    visible: contextMenu.selectedIds.length === 1
                    height: visible ? implicitHeight : 0
                    onTriggered: vocabulary.startEditing(contextMenu.selectedIds[0])
                }
                MenuItem {
                    text: contextMenu.selectedIds.length < 2 ? qsTr("Delete") : qsTr("Delete %1\u2026").arg(contextMenu.selectedIds.length)
                    onTriggered: vocabulary.requestRemoval(contextMenu.selectedIds)
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 1
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
        }
        Row {
            x: 6
            height: 28
            spacing: 4
            RowActionButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "plus"
                help: qsTr("Add replacement")
                accessibilityLabel: qsTr("Add replacement")
                onClicked: vocabulary.addReplacement()
            }
            RowActionButton {
                anchors.verticalCenter: parent.verticalCenter
                symbol: "minus"
                enabled: vocabulary.hasSelection
                help: qsTr("Remove selected")
                accessibilityLabel: qsTr("Remove selected")
                onClicked: vocabulary.removeSelected()
            }
        }
    }

    SettingsGroup {
        title: qsTr("Learning")
        systemImage: "sparkles"
        SettingsToggleRow {
            title: qsTr("Learn the words you fix")
            subtitle: qsTr("Fix a word right after dictating, and Corvella writes it your way.")
            info: qsTr("Corvella keeps only the two words in a correction.")
            isOn: learning.value
            onToggled: on => learning.value = on
        }
    }

    Dialog {
        id: confirm
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        visible: vocabulary.pendingRemovalCount > 0
        title: qsTr("Delete %1 words?").arg(vocabulary.pendingRemovalCount)
        onClosed: vocabulary.cancelRemoval()
        Text {
            width: 300
            wrapMode: Text.WordWrap
            text: qsTr("Corvella stops spelling them your way. This can't be undone.")
            textFormat: Text.PlainText
            color: Colors.primary
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Keep them")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                text: qsTr("Delete %1").arg(vocabulary.pendingRemovalCount)
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: vocabulary.confirmRemoval()
            }
        }
    }
}
