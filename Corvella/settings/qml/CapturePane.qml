import QtQuick
import TessalineUI
import Corvella.Settings

// Link details and the clean-up of task-only notes.
SettingsPaneContainer {
    SettingValue { id: linkDetails; key: "link_details_enabled"; defaultValue: true }
    SettingValue { id: cleansUp; key: "notes_clean_up_after_tasks"; defaultValue: false }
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
