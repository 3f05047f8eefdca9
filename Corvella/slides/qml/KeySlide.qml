import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Settings
import Corvella.Slides

// The dictation key and how it is pressed; pressing a modifier key picks it at once.
Item {
    id: slide
    property var flow
    property bool isRecordingKey: false
    readonly property var subtitles: ({
        holdToRecord: qsTr("Hold it to talk, let go to insert. Press one now and watch it light up."),
        toggleRecording: qsTr("Press it to start, press it again to insert. Press one now and watch it light up."),
        doubleTapToStart: qsTr("Tap it twice to start, once more to insert. Press one now and watch it light up.")
    })
    function setRecording(on) {
        if (isRecordingKey === on) return
        isRecordingKey = on
        Slides.pauseDictationKey(flow, on)
    }
    // The window closing (or the slide going) ends the recording, as on the settings' dictation
    // page: the sheet then never says it closed, and the dictation key would stay paused.
    signal leavingScreen()
    onLeavingScreen: {
        recorder.close()
        setRecording(false)
    }
    Component.onDestruction: if (isRecordingKey) Slides.pauseDictationKey(flow, false)
    Connections {
        target: slide.Window.window
        function onVisibleChanged() { if (!slide.Window.window.visible) slide.leavingScreen() }
    }

    KeyEcho {
        id: echo
        paused: slide.isRecordingKey || !slide.enabled
        onKeyPressed: key => slide.flow.dictationKey = key
    }

    SlideScaffold {
        title: qsTr("Pick your key")
        subtitle: slide.subtitles[slide.flow.activationMode] || ""
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            spacing: 12
            Row {
                id: keyCards
                width: parent.width
                spacing: 12
                readonly property real cardWidth: (width - 36) / 4
                Repeater {
                    model: Slides.keyChoices(slide.flow.dictationKey)
                    KeyChoiceCard {
                        required property var modelData
                        objectName: "key-" + modelData.id
                        width: keyCards.cardWidth
                        keyName: modelData.key
                        title: modelData.title
                        isOther: modelData.other
                        isAvailable: modelData.available
                        isSelected: modelData.id === slide.flow.dictationKey
                        isPressed: modelData.key !== "" && modelData.key === echo.pressedKey
                        showsWholeKey: true
                        onClicked: {
                            if (!modelData.available) return
                            if (modelData.other) {
                                slide.setRecording(true)
                                recorder.open()
                            } else {
                                slide.flow.dictationKey = modelData.key
                            }
                        }
                    }
                }
            }
            KeyRecorderSheet {
                id: recorder
                onClosed: slide.setRecording(false)
                onPicked: key => slide.flow.dictationKey = key
            }
            SelectionCardRow {
                id: modes
                width: parent.width
                cardHeight: 42
                cornerRadius: 12
                accentColor: OnboardingDesign.palette.primary
                items: [
                    {id: "holdToRecord", title: qsTr("Hold it down")},
                    {id: "toggleRecording", title: qsTr("Press to start and stop")},
                    {id: "doubleTapToStart", title: qsTr("Double-tap to start")}
                ]
                selectedID: slide.flow.activationMode
                onPicked: id => { if (id !== slide.flow.activationMode) slide.flow.activationMode = id }
                delegate: ModeChoiceCard {
                    width: modes.cardWidth
                    height: 42
                    mode: item.id
                    title: item.title
                    isSelected: parent ? parent.isSelected : false
                    tint: OnboardingDesign.palette.primary
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            onContinued: slide.flow.advance()
        }
    }
}
