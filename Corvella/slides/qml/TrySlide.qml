import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides
import Corvella.Indicator

// A real dictation whose text lands on the slide instead of in another application.
Item {
    id: slide
    property var flow
    readonly property bool dictated: flow.hasDictatedOnce

    SlideScaffold {
        title: slide.dictated ? qsTr("That is all it takes.") : qsTr("Try it now")
        subtitle: { slide.flow.hasDictatedOnce; slide.flow.activationMode; slide.flow.dictationKey; slide.flow.outputMode
                    return Slides.trySubtitle(slide.flow) }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            spacing: 24
            Item {
                anchors.horizontalCenter: parent.horizontalCenter
                width: 400
                height: 128 + 12
                OnboardingCard {
                    id: transcriptCard
                    width: 400
                    height: 128
                    Text {
                        objectName: "tryItNotice"
                        visible: slide.flow.tryItTranscript === "" && text !== ""
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: waitingRow.top
                        anchors.bottomMargin: 10
                        text: slide.flow.tryItNotice
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Colors.primary
                        Accessible.role: Accessible.AlertMessage
                        Accessible.name: text
                    }
                    Row {
                        id: waitingRow
                        visible: slide.flow.tryItTranscript === ""
                        anchors.centerIn: parent
                        spacing: 10
                        Keycap {
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.max(30, textWidth + 14)
                            capHeight: 30
                            glyphFont.pixelSize: Typography.caption.size
                            glyphFont.weight: Font.Medium
                            text: Slides.keySymbol(slide.flow.dictationKey)
                            isProminent: true
                            depth: 2
                            Accessible.ignored: true
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: qsTr("Waiting for you")
                            textFormat: Text.PlainText
                            font.pixelSize: 14
                            color: Colors.secondary
                        }
                    }
                    TextEdit {
                        objectName: "tryItTranscript"
                        visible: slide.flow.tryItTranscript !== ""
                        x: 20
                        y: 20
                        width: 360
                        height: 88
                        readOnly: true
                        selectByMouse: true
                        textFormat: TextEdit.PlainText
                        wrapMode: TextEdit.WordWrap
                        text: slide.flow.tryItTranscript
                        font.pixelSize: 17
                        color: Colors.primary
                        Accessible.role: Accessible.EditableText
                        Accessible.name: qsTr("What you said")
                        Accessible.description: text
                    }
                }
                // The indicator that floats over other apps after onboarding, here in place of it.
                Loader {
                    id: indicator
                    objectName: "embeddedIndicator"
                    readonly property var model: slide.flow.indicatorModel
                    readonly property var feed: slide.flow.indicatorFeed
                    readonly property bool shown: !!model && model.stateName !== "idle"
                    readonly property size presentation: feed ? feed.presentationSize(!!model && model.preview.length > 0)
                                                              : Qt.size(0, 0)
                    active: !!model && !!feed
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: transcriptCard.height - 18  // overlaps the card's lower edge
                    width: presentation.width
                    height: presentation.height
                    opacity: shown ? 1 : 0
                    scale: shown ? 1 : 0.9
                    transformOrigin: Item.Top
                    Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
                    Behavior on scale { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
                    Accessible.role: Accessible.Indicator
                    Accessible.name: !shown ? "" : model.stateName === "recording" ? qsTr("Listening")
                                                 : model.stateName === "translating" ? qsTr("Translating")
                                                 : qsTr("Transcribing")
                    sourceComponent: DictationIndicatorView {
                        model: indicator.model
                        panel: indicator.feed
                    }
                }
            }
            SelectableOptionRow {
                width: parent.width
                accentColor: OnboardingDesign.palette.primary
                items: [
                    {id: "inputDirectly", title: qsTr("Type it in"), symbolName: "text.cursor"},
                    {id: "copyToClipboard", title: qsTr("Copy it"), symbolName: "doc.on.clipboard"},
                    {id: "inputAndCopy", title: qsTr("Both"), symbolName: "doc.on.clipboard.fill"}
                ]
                selection: slide.flow.outputMode
                onPicked: id => { if (id !== slide.flow.outputMode) slide.flow.outputMode = id }
            }
            ModelProgressRow {
                visible: ["downloading", "failed", "preparing"].indexOf(slide.flow.modelPhase) >= 0
                anchors.horizontalCenter: parent.horizontalCenter
                flow: slide.flow
                showsRetry: true
                barWidth: 160
            }
        }
        footer: OnboardingActionButtons {
            title: slide.dictated ? qsTr("That's it") : qsTr("Continue")
            isEnabled: slide.dictated
            skipTitle: slide.dictated ? "" : qsTr("Skip this")
            onContinued: slide.flow.advance()
            onSkipped: slide.flow.moveToStep(slide.flow.intent === "keep" ? "notes" : "features")
        }
    }
}
