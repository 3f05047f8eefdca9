import QtQuick
import TessalineUI
import Corvella.Settings
import Corvella.Window

// Automatic archiving switches and the archived notes with restore and delete.
SettingsPaneContainer {
    ArchivePaneModel { id: archive }
    SettingValue { id: taskOnly; key: "notes_archive_task_only"; defaultValue: true }
    SettingValue { id: deleteOld; key: "notes_delete_old_archived"; defaultValue: false }

    SettingsGroup {
        title: qsTr("Automatic")
        systemImage: "gearshape"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Move task-only notes to the Archive")
                subtitle: qsTr("A note that's only a to-do leaves Notes once its tasks are filed.")
                isOn: taskOnly.value
                onToggled: on => taskOnly.value = on
            }
            SettingsToggleRow {
                title: qsTr("Delete archived notes after 30 days")
                subtitle: qsTr("They go to the Trash, which keeps them 30 more days.")
                isOn: deleteOld.value
                onToggled: on => deleteOld.value = on
            }
        }
    }
    SettingsGroup {
        title: qsTr("Archived")
        systemImage: "archivebox"
        SettingsNote {
            visible: archive.archived.length === 0
            SettingsInfoText { text: qsTr("No archived notes.") }
        }
        SettingsRowStack {
            visible: archive.archived.length > 0
            Repeater {
                model: archive.archived
                SettingsRow {
                    required property var modelData
                    title: modelData.title
                    systemImage: modelData.symbol
                    Row {
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 4
                        RowActionButton {
                            symbol: "tray.and.arrow.up"
                            title: qsTr("Restore")
                            help: qsTr("Bring this note back to the library")
                            accessibilityLabel: qsTr("Restore %1").arg(modelData.title)
                            onClicked: archive.restore(modelData.id)
                        }
                        RowActionButton {
                            symbol: "trash"
                            title: qsTr("Delete")
                            help: qsTr("Move this note to Recently Deleted")
                            accessibilityLabel: qsTr("Delete %1").arg(modelData.title)
                            hoverTint: "#FF3B30"
                            onClicked: archive.remove(modelData.id)
                        }
                    }
                }
            }
        }
    }
    // Deleted notes wait here for 30 days.
    LibraryTrashList {
        width: parent.width
        height: implicitHeight
    }
}
