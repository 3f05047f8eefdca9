import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Keep or stop keeping recent dictations, copy or clear them, and browse each one.
SettingsPaneContainer {
    id: pane
    HistoryPaneModel { id: history }

    SettingsGroup {
        title: qsTr("General")
        systemImage: "clock.arrow.circlepath"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Keep recent dictations")
                subtitle: qsTr("The last %1, so you can undo a rewrite.").arg(50)
                info: qsTr("They stay on this computer and skip apps on the block list. Turning this off deletes them.")
                isOn: history.isEnabled
                onToggled: on => history.isEnabled = on
            }
            SettingsNote {
                id: actions
                visible: history.count > 0
                property bool dividerAbove: false
                onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()
                Item {
                    width: parent.width
                    height: Math.max(copyButton.height, deleteButton.height)
                    Button {
                        id: copyButton
                        flat: true
                        text: history.didCopyAll ? qsTr("Copied") : qsTr("Copy all %1").arg(history.count)
                        Accessible.name: text
                        onClicked: copyMenu.popup(copyButton, 0, copyButton.height)
                        Menu {
                            id: copyMenu
                            MenuItem { text: qsTr("As you said it"); onTriggered: history.copyAll(false) }
                            MenuItem { text: qsTr("As it was inserted"); onTriggered: history.copyAll(true) }
                        }
                    }
                    Button {
                        id: deleteButton
                        anchors.right: parent.right
                        text: qsTr("Delete all %1\u2026").arg(history.count)
                        Accessible.name: text
                        onClicked: confirm.open()
                    }
                }
                Rectangle {
                    visible: actions.dividerAbove
                    parent: actions
                    x: 16
                    width: actions.width - 16
                    height: 1
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
                }
            }
        }
    }

    SettingsGroup {
        visible: history.isEnabled
        title: qsTr("Recent dictations")
        systemImage: "text.quote"
        SettingsNote {
            visible: history.count === 0
            SettingsInfoText { text: qsTr("Nothing yet. Your next dictation will show up here.") }
        }
        SettingsRowStack {
            visible: history.count > 0
            Repeater {
                // A new dictation or a deleted one leaves the other rows, and what they show opened, as they are.
                model: KeyedRows { rows: history.records }
                RecordRow {
                    required property var modelData
                    record: modelData
                    onCopyDelivered: history.copyDelivered(modelData.id)
                    onCopyOriginal: history.copyOriginal(modelData.id)
                    onForget: history.forget(modelData.id)
                }
            }
        }
    }

    Dialog {
        id: confirm
        objectName: "deleteAllDialog"
        parent: Overlay.overlay
        anchors.centerIn: parent
        modal: true
        title: qsTr("Delete all %1 dictations?").arg(history.count)
        Text {
            text: qsTr("The history is cleared from this computer. This can't be undone.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            width: 300
            color: Colors.primary
        }
        footer: DialogButtonBox {
            Button {
                text: qsTr("Keep them")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }
            Button {
                text: qsTr("Delete all")
                DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
                onClicked: { history.clearAll(); confirm.close() }
            }
        }
    }
}
