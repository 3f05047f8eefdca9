import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The dictation key and how it is used, the app-wide chords, microphones, sound and text.
SettingsPaneContainer {
    id: pane
    SettingValue { id: dictationKey; key: "dictation_key"; defaultValue: "option" }
    SettingValue { id: activation; key: "voice_activation_mode"; defaultValue: "holdToRecord" }
    SettingValue { id: outputMode; key: "voice_output_mode"; defaultValue: "inputDirectly" }
    SettingValue { id: duckMode; key: "voice_audio_duck_mode"; defaultValue: "mute" }
    SettingValue { id: restoreClipboard; key: "voice_restore_clipboard"; defaultValue: false }

    readonly property var mainKeys: ["option", "command", "fn"]
    readonly property string fnUnavailable: qsTr("Linux never sees the Fn key: the keyboard keeps it to itself. Pick another key.")
    readonly property var otherKeys: [
        {value: "control", title: qsTr("Left Ctrl")},
        {value: "optionLeft", title: qsTr("Left Alt")},
        {value: "commandLeft", title: qsTr("Left Super")},
        {value: "controlRight", title: qsTr("Right Ctrl")},
        {value: "shiftRight", title: qsTr("Right Shift")}
    ]
    // A user's choice of key or mode is stored, then the running key monitor is rebuilt.
    function chooseKey(raw) {
        if (dictationKey.value === raw) return
        dictationKey.value = raw
        SettingsEnvironment.applyDictationSettings()
        keySharing = SettingsEnvironment.dictationKeySharing()
    }
    function chooseActivation(raw) {
        if (activation.value === raw) return
        activation.value = raw
        SettingsEnvironment.applyDictationSettings()
        keySharing = SettingsEnvironment.dictationKeySharing()
    }
    // Whether another application holds the dictation key too, as the running tap found it when it
    // took the key: "", "some" (with some modifiers) or "all".
    property string keySharing: SettingsEnvironment.dictationKeySharing()
    // The app's keys are taken while the key sheet is open; told once each way.
    property bool capturingKey: false
    function setCapturingKey(on) {
        if (capturingKey === on) return
        capturingKey = on
        SettingsEnvironment.setKeyCaptureActive(on)
    }
    // Leaving the screen (another page, the window closed) ends every recording: left running,
    // a recorder would keep the keyboard and the dictation key paused with nothing to end them.
    signal leavingScreen()
    onLeavingScreen: {
        recorderSheet.close()
        setCapturingKey(false)
    }
    Component.onDestruction: if (capturingKey) SettingsEnvironment.setKeyCaptureActive(false)
    Connections {
        target: pane.Window.window
        function onVisibleChanged() { if (!pane.Window.window.visible) pane.leavingScreen() }
    }

    SettingsGroup {
        title: qsTr("Dictation key")
        systemImage: "keyboard.fill"
        wrapped: false
        Column {
            width: parent.width
            spacing: 12
            Row {
                id: keyCards
                width: parent.width
                spacing: 12
                readonly property real cardWidth: (width - 36) / 4
                Repeater {
                    model: [
                        {value: "option", title: qsTr("Right Alt")},
                        {value: "command", title: qsTr("Right Super")},
                        {value: "fn", title: qsTr("Fn"), unavailable: true}
                    ]
                    KeyCard {
                        required property var modelData
                        width: keyCards.cardWidth
                        title: modelData.title
                        isSelected: dictationKey.value === modelData.value
                        isAvailable: !modelData.unavailable
                        unavailableText: pane.fnUnavailable
                        onClicked: if (isAvailable) pane.chooseKey(modelData.value)
                    }
                }
                KeyCard {
                    id: otherCard
                    objectName: "otherKeyCard"
                    width: keyCards.cardWidth
                    readonly property var chosen: {
                        for (let i = 0; i < pane.otherKeys.length; ++i)
                            if (pane.otherKeys[i].value === dictationKey.value) return pane.otherKeys[i]
                        return null
                    }
                    title: chosen ? chosen.title : qsTr("Another key")
                    isSelected: chosen !== null
                    onClicked: {
                        pane.setCapturingKey(true)
                        recorderSheet.open()
                    }
                    KeyRecorderSheet {
                        id: recorderSheet
                        onClosed: pane.setCapturingKey(false)
                        onPicked: key => pane.chooseKey(key)
                    }
                }
            }
            SelectionCardRow {
                id: modes
                width: parent.width
                cardHeight: 42
                cornerRadius: 10
                items: [
                    {id: "holdToRecord", title: qsTr("Hold it down")},
                    {id: "toggleRecording", title: qsTr("Press to start and stop")},
                    {id: "doubleTapToStart", title: qsTr("Double-tap to start")}
                ]
                selectedID: activation.value
                onPicked: id => { if (id !== activation.value) pane.chooseActivation(id) }
                delegate: Text {
                    text: item.title
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                    width: modes.cardWidth
                    height: 42
                    elide: Text.ElideRight
                    font.pixelSize: Typography.caption.size
                    color: isSelected ? Colors.primary : Colors.secondary
                    Accessible.ignored: true
                }
            }
            SettingsInfoText {
                objectName: "dictationKeyTakeover"
                text: dictationKey.value === "fn" ? pane.fnUnavailable
                      : pane.keySharing === "all"
                      ? qsTr("Another application already takes this key: Corvella sees it, but cannot keep it from that application. Quit whatever that is, or pick a different key.")
                      : pane.keySharing === "some"
                      ? qsTr("Another application has a shortcut with this key: held with that shortcut's keys it goes there too. Otherwise Corvella takes it over completely.")
                      : dictationKey.value === "shiftRight"
                      ? qsTr("Corvella takes Right Shift over completely, so capitals and symbols from your right hand stop working. Left Shift still does them.")
                      : qsTr("Corvella takes this key over completely, so anything else using it stops working.")
            }
        }
    }

    SettingsGroup {
        title: qsTr("Shortcuts")
        systemImage: "keyboard.fill"
        Repeater {
            model: [
                {shortcut: 1, title: qsTr("Open the capture panel"), subtitle: qsTr("From any app: a note, a link, files, a screenshot or a recording.")},
                {shortcut: 2, title: qsTr("Search notes"), subtitle: qsTr("Find any note without leaving what you're doing.")},
                {shortcut: 3, title: qsTr("Start or stop recording"), subtitle: qsTr("Records a meeting without opening the menu.")},
                {shortcut: 4, title: qsTr("Ask for a suggestion"), subtitle: qsTr("Gets a fresh line on the call card, right now.")}
            ]
            SettingsRow {
                id: chordRow
                required property var modelData
                title: modelData.title
                subtitle: modelData.subtitle
                readonly property var recorder: SettingsEnvironment.makeChordRecorder(modelData.shortcut)
                Component.onDestruction: if (recorder) recorder.stopRecording()
                Connections {
                    target: pane
                    function onLeavingScreen() { if (chordRow.recorder) chordRow.recorder.stopRecording() }
                }
                Button {
                    objectName: "chordButton" + chordRow.modelData.shortcut
                    anchors.verticalCenter: parent.verticalCenter
                    flat: true
                    text: chordRow.recorder ? chordRow.recorder.labelText : ""
                    enabled: chordRow.recorder !== null
                    ToolTip.visible: hovered
                    ToolTip.text: chordRow.recorder ? chordRow.recorder.helpText : ""
                    Accessible.name: chordRow.title + ": " + text
                    onClicked: chordRow.recorder.toggle()
                }
            }
        }
    }

    SettingsGroup {
        title: qsTr("Input")
        systemImage: "mic.and.signal.meter.fill"
        MicrophoneSection {}
    }

    SettingsGroup {
        title: qsTr("Sound and text")
        systemImage: "speaker.wave.2.fill"
        SettingsRowStack {
            SettingsStackedRow {
                title: qsTr("Music and video")
                subtitle: qsTr("Comes back when you stop.")
                SelectableOptionRow {
                    width: parent.width
                    items: [
                        {id: "mute", title: qsTr("Mute it"), symbolName: "speaker.slash.fill"},
                        {id: "duck", title: qsTr("Turn it down"), symbolName: "speaker.wave.1.fill"},
                        {id: "off", title: qsTr("Leave it"), symbolName: "speaker.wave.2.fill"}
                    ]
                    selection: duckMode.value
                    onPicked: id => { if (id !== duckMode.value) duckMode.value = id }
                }
            }
            SettingsStackedRow {
                title: qsTr("Where the text goes")
                SelectableOptionRow {
                    width: parent.width
                    items: [
                        {id: "inputDirectly", title: qsTr("Type it in"), symbolName: "text.cursor"},
                        {id: "copyToClipboard", title: qsTr("Copy it"), symbolName: "doc.on.clipboard"},
                        {id: "inputAndCopy", title: qsTr("Both"), symbolName: "doc.on.clipboard.fill"}
                    ]
                    selection: outputMode.value
                    onPicked: id => { if (id !== outputMode.value) outputMode.value = id }
                }
            }
            SettingsToggleRow {
                visible: outputMode.value !== "inputDirectly"
                title: qsTr("Put your clipboard back")
                subtitle: qsTr("Your copied item returns a second later.")
                info: qsTr("The dictation sits just under it in your clipboard history.")
                isOn: restoreClipboard.value
                onToggled: on => restoreClipboard.value = on
            }
        }
    }
    OverlayGroups {}
}
