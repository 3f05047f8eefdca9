import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// What else gets into the library besides dictation.
Item {
    id: slide
    property var flow
    SlideScaffold {
        title: qsTr("Keep more than your voice")
        subtitle: qsTr("Everything lands in your library, as a note.")
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, parent.width)
            // Five rows must leave the buttons room in the smallest window.
            spacing: 6
            Repeater {
                model: [
                    {symbol: "tray.and.arrow.down", title: qsTr("Open quick capture"), detail: Slides.captureShortcutDetail()},
                    {symbol: "camera.viewfinder", title: qsTr("Take a screenshot"),
                     detail: qsTr("From quick capture. You pick the window, and it becomes a note.")},
                    {symbol: "waveform.and.mic", title: qsTr("Drop a recording on quick capture"),
                     detail: qsTr("Audio and video files come back as transcripts.")},
                    {symbol: "space", title: qsTr("Press Space over a note"),
                     detail: qsTr("A quick look shows it without opening it.")},
                    {symbol: "shuffle", title: qsTr("Resurface a note"),
                     detail: qsTr("Ctrl+Shift+R in the library brings back one you have not read in a while.")}
                ]
                WideChoiceCard {
                    required property var modelData
                    enabled: false
                    symbol: modelData.symbol
                    symbolSize: 18
                    symbolColor: Colors.accent
                    cardPadding: 9
                    title: modelData.title
                    detail: modelData.detail
                    Accessible.role: Accessible.StaticText
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            onContinued: slide.flow.advance()
        }
    }
}
