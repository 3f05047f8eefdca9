import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Capture
import Corvella.Slides
import Corvella.Indicator

// The microphone: nothing to grant on this system, so the slide proves it works with a short meter
// and lets the user order several microphones.
Item {
    id: slide
    property var flow
    readonly property bool granted: flow.microphone === 2
    readonly property var copy: ({
        explanation: qsTr("Corvella only listens while you hold your key."),
        helper: qsTr("Corvella listens through the desktop's sound server."),
        deniedHelper: qsTr("The sound server did not give Corvella a microphone. Check that one is plugged in."),
        grantedTitle: qsTr("Microphone on"),
        requestTitle: qsTr("Allow microphone"),
        deniedTitle: qsTr("Try again")
    })

    MicrophoneMeter { id: meter }
    MicrophoneChoice {
        id: microphones
        onRankingEdited: Slides.microphoneRankingChanged(slide.flow)
        onEffectiveMicrophoneChanged: meter.microphoneChanged()
    }
    Component.onCompleted: if (granted) meter.startMetering()
    Component.onDestruction: meter.slideGone()
    onGrantedChanged: if (granted) meter.startMetering()
    function request() {
        if (flow.microphone !== 1) flow.microphone = 1
        Slides.requestMicrophone(flow)
    }

    SlideScaffold {
        title: qsTr("Let Corvella hear you")
        subtitle: qsTr("Your voice never leaves this computer.")
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, parent.width)
            spacing: 24
            PermissionCard {
                anchors.horizontalCenter: parent.horizontalCenter
                state: slide.flow.microphone
                copy: slide.copy
                onRequested: slide.request()
                onOpenSettings: slide.request()
            }
            Column {
                visible: slide.granted
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 8
                // Each bar follows one band of the voice while the slide meters the microphone.
                VoiceWaveformView {
                    id: waveform
                    objectName: "meterWaveform"
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 220
                    height: 26
                    isRecording: meter.isMetering
                    lightMode: !Colors.isDark
                    reduceMotion: Motion.prefersReducedMotion
                    barCount: 10
                    barWidth: 2
                    barSpacing: 2
                    maxBarHeight: 12
                    minBarHeight: 2
                    Accessible.ignored: true
                    Component.onCompleted: meter.feed(waveform)
                }
                Text {
                    objectName: "meterStatus"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: meter.isMetering ? qsTr("Listening, just so you can see it working") : qsTr("Microphone is set up")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption.size
                    color: Colors.secondary
                }
            }
            Column {
                visible: slide.granted && microphones.connectedCount >= 2
                width: parent.width
                spacing: 8
                Rectangle {
                    width: parent.width
                    height: ranking.implicitHeight
                    radius: 12
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
                    border.width: 1
                    border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
                    MicrophoneRankingList {
                        id: ranking
                        width: parent.width
                        model: microphones.model
                    }
                }
                Text {
                    width: parent.width
                    text: qsTr("Corvella uses the first one that is plugged in. Drag them into the order you want, and unplugging one just moves you down the list.")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Typography.caption.size
                    color: Colors.secondary
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            isEnabled: slide.granted
            onContinued: slide.flow.advance()
        }
    }
}
