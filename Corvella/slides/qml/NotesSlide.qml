import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// Where the library lives. Continue stores the choice; notes already kept stay where they are.
Item {
    id: slide
    readonly property string localLocation: "local"
    property var flow
    property string chosen: Slides.initialNotesLocation(flow)
    readonly property string notice: Slides.notesNotice(flow, chosen)
    function confirm() {
        Slides.confirmNotesLocation(flow, chosen)
        flow.advance()
    }
    SlideScaffold {
        title: qsTr("Where should your notes live?")
        subtitle: qsTr("A note is a folder you can open, with the audio beside it. You can move them later.")
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, parent.width)
            spacing: 8
            Repeater {
                model: { slide.chosen; return Slides.notesLocations() }
                WideChoiceCard {
                    required property var modelData
                    readonly property bool isSynced: modelData.id !== slide.localLocation
                    objectName: "notes-" + modelData.id
                    symbol: isSynced ? "icloud" : "internaldrive"
                    title: modelData.title
                    detail: modelData.detail
                    showsCheck: true
                    isSelected: slide.chosen === modelData.id
                    onClicked: slide.chosen = modelData.id
                }
            }
            Text {
                objectName: "notesNotice"
                visible: slide.notice !== ""
                width: parent.width
                text: slide.notice
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Typography.caption.size
                color: Colors.secondary
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            onContinued: slide.confirm()
        }
    }
}
