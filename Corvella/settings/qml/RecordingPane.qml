import QtQuick
import TessalineUI
import Corvella.Settings

// Meeting and call recording: the permission to hear the computer, the offer, the sources, what
// happens while and after it records.
SettingsPaneContainer {
    id: pane
    RecordingPaneModel { id: recording }
    SettingValue { id: systemAudio; key: "notetaker_captures_system_audio"; defaultValue: true }
    SettingValue { id: consent; key: "notetaker_system_audio_consent"; defaultValue: false }
    SettingValue { id: microphone; key: "notetaker_captures_microphone"; defaultValue: true }
    SettingValue { id: liveTranscript; key: "notetaker_live_transcript"; defaultValue: true }
    SettingValue { id: offersToRecord; key: "notetaker_offers_to_record_calls"; defaultValue: true }
    SettingValue { id: brief; key: "meeting_brief_enabled"; defaultValue: false }
    SettingValue { id: coach; key: "meeting_coach_enabled"; defaultValue: false }
    SettingValue { id: calendar; key: "calendar_enabled"; defaultValue: false }
    SettingValue { id: keepsAudio; key: "notetaker_keeps_audio"; defaultValue: true }
    SettingValue { id: summary; key: "notes_automatic_summary"; defaultValue: true }
    SettingValue { id: storedLimit; key: "notetaker_maximum_minutes"; defaultValue: "twoHours" }
    readonly property var limits: [
        {value: "oneHour", title: qsTr("1 hour")},
        {value: "twoHours", title: qsTr("2 hours")},
        {value: "fourHours", title: qsTr("4 hours")},
        {value: "none", title: qsTr("No limit")}
    ]
    // Read once; an unknown stored value reads as two hours.
    property string limit: {
        const stored = storedLimit.value
        for (let i = 0; i < limits.length; ++i) if (limits[i].value === stored) return stored
        return "twoHours"
    }
    Component.onCompleted: limit = limit

    // Other people's voices are recorded only once the user allows it here; the recorder reads the same key.
    SettingsGroup {
        objectName: "permissionGroup"
        visible: systemAudio.value
        title: qsTr("Permission")
        systemImage: "lock"
        SettingsRowStack {
            SettingsToggleRow {
                objectName: "systemAudioPermission"
                title: qsTr("System audio permission")
                subtitle: qsTr("Corvella asks once, here. Until you allow it, only your microphone records.")
                info: qsTr("Allowing it lets Corvella record what other apps play, such as the people on a call. Corvella never sees your screen.")
                isOn: consent.value
                onToggled: on => consent.value = on
            }
        }
    }
    SettingsGroup {
        title: qsTr("When a call starts")
        systemImage: "bell.badge.fill"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Offer to record calls")
                subtitle: qsTr("Asks once when a call starts in another app.")
                info: calendar.value ? qsTr("Nothing records until you say yes. Corvella never joins the call.")
                                     : qsTr("Nothing records until you say yes. It never joins calls or reads your calendar.")
                systemImage: "record.circle"
                isOn: offersToRecord.value
                onToggled: on => offersToRecord.value = on
            }
        }
    }
    SettingsGroup {
        title: qsTr("What Corvella hears")
        systemImage: "ear.fill"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Your computer's audio")
                subtitle: qsTr("Other people on the call, and anything playing.")
                // The output's monitor is recorded as a whole, so Corvella's own sounds are in it too.
                info: qsTr("It hears everything this computer plays, Corvella's own sounds included.")
                systemImage: "speaker.wave.2.fill"
                isOn: systemAudio.value
                onToggled: on => systemAudio.value = on
            }
            SettingsToggleRow {
                title: qsTr("Your microphone")
                subtitle: qsTr("Your voice.")
                systemImage: "mic.fill"
                isOn: microphone.value
                onToggled: on => microphone.value = on
            }
        }
        SettingsNote {
            visible: !systemAudio.value && !microphone.value
            SettingsWarning { text: qsTr("Turn one on, or there's nothing to record.") }
        }
    }
    SettingsGroup {
        title: qsTr("While it records")
        systemImage: "timer"
        SettingsRowStack {
            SettingsPickerRow {
                title: qsTr("Stop recording after")
                subtitle: qsTr("Warns you 2 minutes before.")
                info: qsTr("Offered recordings stop when the call ends. This limit is for the rest.")
                options: pane.limits
                selection: pane.limit
                onPicked: value => { pane.limit = value; storedLimit.value = value }
            }
            SettingsToggleRow {
                title: qsTr("Show words while recording")
                subtitle: qsTr("About half a minute behind.")
                systemImage: "text.append"
                isOn: liveTranscript.value
                onToggled: on => liveTranscript.value = on
            }
            SettingsToggleRow {
                objectName: "openQuestionsSwitch"
                title: qsTr("Track open questions")
                // The card's questions come from the server: without one, say so instead of offering it.
                subtitle: recording.noServer.length > 0 ? recording.noServer
                                                         : qsTr("A card lists what's still unasked. It sends About you during calls.")
                info: qsTr("It also sends what's said and what past calls taught it. Screen sharing never shows the card.")
                systemImage: "checklist.unchecked"
                enabled: recording.noServer.length === 0
                isOn: brief.value && recording.noServer.length === 0
                onToggled: on => brief.value = on
            }
            SettingsToggleRow {
                visible: brief.value && recording.noServer.length === 0
                title: qsTr("Sales coaching")
                subtitle: qsTr("Suggests a reply when someone pushes back.")
                info: qsTr("It sends only the call's last few lines, never About you.")
                systemImage: "text.bubble"
                isOn: coach.value
                onToggled: on => coach.value = on
            }
            SettingsNote {
                visible: brief.value && recording.noServer.length === 0 && recording.profileLacksWork
                SettingsInfoText {
                    width: parent.width
                    text: qsTr("Questions get sharper after each call. Fill in About you to skip ahead.")
                }
            }
        }
    }
    SettingsGroup {
        title: qsTr("After a recording")
        systemImage: "sparkles"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Keep the recording")
                subtitle: qsTr("Off keeps the words and deletes the audio.")
                systemImage: "waveform"
                isOn: keepsAudio.value
                onToggled: on => keepsAudio.value = on
            }
            SettingsToggleRow {
                objectName: "automaticSummarySwitch"
                title: qsTr("Write a summary automatically")
                // With no server no summary can be written: say so instead of offering it.
                subtitle: recording.noServer.length > 0 ? recording.noServer
                                                         : qsTr("Overview, key points and who does what.")
                enabled: recording.noServer.length === 0
                isOn: summary.value && recording.noServer.length === 0
                onToggled: on => summary.value = on
            }
        }
    }
}
