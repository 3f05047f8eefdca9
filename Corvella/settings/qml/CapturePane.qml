import QtQuick
import TessalineUI
import Corvella.Settings

// The actions other programs can start, link details and the clean-up of task-only notes.
SettingsPaneContainer {
    SettingValue { id: linkDetails; key: "link_details_enabled"; defaultValue: true }
    SettingValue { id: cleansUp; key: "notes_clean_up_after_tasks"; defaultValue: false }
    CaptureActionsModel { id: captureActions }
    SettingsPaneSection {
        title: qsTr("Shortcuts")
        systemImage: "square.and.arrow.down"
        footer: qsTr("Bind a command to a key in your desktop's keyboard settings, or run it from a script. The same actions are on the session bus as %1.").arg(captureActions.busInterface)
        SettingsRowStack {
            Repeater {
                model: captureActions.actions
                SettingsRow {
                    required property var modelData
                    objectName: "captureAction"
                    title: modelData.title
                    subtitle: modelData.shown
                    RowActionButton {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "doc.on.doc"
                        title: qsTr("Copy")
                        help: qsTr("Copy the command")
                        accessibilityLabel: qsTr("Copy the command to %1").arg(modelData.title)
                        confirms: true
                        onClicked: captureActions.copy(modelData.command)
                    }
                }
            }
        }
    }
    SettingsPaneSection {
        title: qsTr("Links")
        systemImage: "link"
        footer: qsTr("Sends a note's link to its site. The page's words feed the summary.")
        SettingsToggleRow {
            title: qsTr("Fetch details for links")
            subtitle: qsTr("Shows a card with the title and picture.")
            isOn: linkDetails.value
            onToggled: on => linkDetails.value = on
        }
    }
    SettingsPaneSection {
        title: qsTr("Cleanup")
        systemImage: "trash"
        footer: qsTr("Only notes that hold nothing but tasks. Edited notes, recordings and files stay.")
        SettingsToggleRow {
            title: qsTr("Clean up notes when their tasks are done")
            subtitle: qsTr("A day after the last task, the note moves to the Trash.")
            isOn: cleansUp.value
            onToggled: on => cleansUp.value = on
        }
    }
}
