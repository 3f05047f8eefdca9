import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// The last slide: where the application lives from now on, and the way out.
Item {
    id: slide
    property var flow
    readonly property var watch: [flow.didSkipAccessibility, flow.intent, flow.dictationKey, flow.translationTargets]
    SlideScaffold {
        title: { slide.watch; return Slides.doneTitle(slide.flow) }
        subtitle: { slide.watch; return Slides.doneSubtitle(slide.flow) }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 360
            spacing: 16
            MenuBarDemo {
                visible: !slide.flow.didSkipAccessibility
                anchors.horizontalCenter: parent.horizontalCenter
            }
            OnboardingCard {
                visible: slide.flow.didSkipAccessibility
                width: 360
                height: warning.implicitHeight + 40
                padding: 20
                Column {
                    id: warning
                    width: parent.width
                    spacing: 10
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 6
                        Symbol { name: "exclamationmark.triangle.fill"; size: 14; color: Colors.amber; anchors.verticalCenter: parent.verticalCenter }
                        Text { text: qsTr("Accessibility is off"); textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Colors.amber }
                    }
                    Text {
                        width: parent.width
                        text: qsTr("The dictation key needs the display's key and text services, which an X11 session offers. Transcribing files from the menu works either way.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        horizontalAlignment: Text.AlignHCenter
                        font.pixelSize: 13
                        color: OnboardingDesign.textSecondary
                    }
                }
            }
            Row {
                visible: slide.flow.translationTargets.length > 0
                width: 360
                spacing: 10
                Rectangle {
                    width: 22
                    height: 22
                    radius: 6
                    color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.14)
                    Symbol { anchors.centerIn: parent; name: "globe"; size: 13; color: Colors.accent }
                }
                Text {
                    width: parent.width - 32
                    topPadding: 3
                    text: { slide.watch; return Slides.doneTranslationRow(slide.flow) }
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: 13
                    color: OnboardingDesign.textSecondary
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Start dictating")
            onContinued: slide.flow.advance()
        }
    }
}
