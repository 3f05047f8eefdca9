import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The "About you" profile, drafting its blank answers, the coach's switches and its call material.
SettingsPaneContainer {
    id: pane
    AboutYouModel { id: about }
    SettingValue { id: coachEnabled; key: "coach_enabled"; defaultValue: false }
    SettingValue { id: coachDecidesToday; key: "coach_decides_today"; defaultValue: false }
    SettingValue { id: findsTasks; key: "tasks_find_in_new_notes"; defaultValue: true }
    SettingValue { id: asksFirst; key: "tasks_ask_before_adding"; defaultValue: false }
    readonly property var answers: [
        {key: "whoYouAre", title: qsTr("Who you are"), symbol: "person",
         help: qsTr("Your name, role, and what people come to you for.")},
        {key: "whatYouDo", title: qsTr("What you do"), symbol: "briefcase",
         help: qsTr("The business, who it serves, and how it earns.")},
        {key: "shortTermGoals", title: qsTr("Short-term goals"), symbol: "target",
         help: qsTr("What has to move in the next few weeks? One per line.")},
        {key: "longTermGoals", title: qsTr("Long-term goals"), symbol: "location.north",
         help: qsTr("Where this is going over the next year or more.")},
        {key: "avoid", title: qsTr("What to avoid"), symbol: "nosign",
         help: qsTr("Things you've ruled out. The coach won't suggest them.")}
    ]

    SettingsInfoText {
        x: 16
        width: pane.width - 32
        text: qsTr("Corvella sends this as background with summaries, rewrites, answers and tasks. It's never quoted back.")
    }
    Repeater {
        model: pane.answers
        SettingsGroup {
            id: answer
            required property var modelData
            width: pane.width
            title: modelData.title
            systemImage: modelData.symbol
            SettingsRowStack {
                SettingsNote {
                    NoteEditor {
                        id: editor
                        Accessible.name: answer.modelData.title
                        Component.onCompleted: text = about.field(answer.modelData.key)
                        onTextChanged: about.setField(answer.modelData.key, text)
                        Connections {
                            target: about
                            function onDraftChanged() {
                                const stored = about.field(answer.modelData.key)
                                if (editor.text !== stored) editor.text = stored
                            }
                        }
                    }
                    SettingsInfoText {
                        visible: about.isBlank(editor.text)
                        width: parent.width
                        text: answer.modelData.help
                    }
                }
            }
        }
    }
    SettingsNote {
        x: 16
        width: pane.width - 32
        SettingsInfoText {
            width: parent.width
            text: qsTr("Fills empty boxes from your recent notes and calls. It never overwrites your words.")
        }
        Text {
            visible: about.outcome === "nothingToFill"
            width: parent.width
            text: qsTr("Every box already has something in it.")
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.calloutSize
            color: Colors.secondary
        }
        SettingsWarning {
            visible: about.outcome === "failed"
            width: parent.width
            text: about.failure
        }
        Row {
            spacing: 12
            Button {
                text: qsTr("Fill from my notes")
                Accessible.name: text
                enabled: !about.isLearning
                onClicked: about.fill()
            }
            BusyIndicator {
                visible: about.isLearning
                running: visible
                width: 16
                height: 16
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
    // The coach's switches; a dependent row keeps its value while the switch it needs is off.
    SettingsGroup {
        title: qsTr("The coach")
        systemImage: "person.crop.circle"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Coach")
                subtitle: qsTr("Plans with you from About you and your task list.")
                isOn: coachEnabled.value
                onToggled: on => coachEnabled.value = on
            }
        }
    }
    SettingsGroup {
        title: qsTr("Today")
        systemImage: "sun.max.fill"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Pick today's focus")
                subtitle: coachEnabled.value ? qsTr("It suggests one thing to commit to, every morning.")
                                             : qsTr("Turn the coach on first.")
                enabled: coachEnabled.value
                isOn: coachDecidesToday.value
                onToggled: on => coachDecidesToday.value = on
            }
        }
    }
    SettingsGroup {
        title: qsTr("Tasks")
        systemImage: "checklist"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Find tasks in new notes")
                subtitle: qsTr("Each new note is read for tasks, then placed in Today or later.")
                isOn: findsTasks.value
                onToggled: on => findsTasks.value = on
            }
            SettingsToggleRow {
                title: qsTr("Ask before adding tasks")
                subtitle: qsTr("Memo tasks wait for Find tasks. Meetings always file.")
                enabled: findsTasks.value
                isOn: asksFirst.value
                onToggled: on => asksFirst.value = on
            }
        }
    }
    CoachContextSection { width: pane.width }
}
