import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// Letters that translate a dictation while the key is held.
Item {
    id: slide
    property var flow
    property string downloading: ""
    // What went wrong with the last download, until the next one starts or the choice changes.
    property string downloadFailure: ""
    Component.onCompleted: Slides.loadTranslationOffers(flow)
    readonly property var watch: [flow.translationTargets, flow.translationOffered, flow.dictationKey]
    readonly property var cards: { watch; return Slides.translationCards(flow) }
    readonly property var more: { watch; return Slides.moreTranslations(flow) }
    readonly property bool anyChosen: flow.translationTargets.length > 0
    Connections {
        target: slide.flow
        function onTranslationTargetsNeedingDownloadChanged() { slide.downloading = "" }
        function onTranslationTargetsChanged() { slide.downloadFailure = "" }
    }
    Connections {
        target: Slides
        function onTranslationDownloadEnded(code, failure) {
            if (code !== slide.downloading) return
            slide.downloading = ""
            slide.downloadFailure = failure
        }
    }

    SlideScaffold {
        title: qsTr("Translate as you talk")
        subtitle: { slide.watch; return Slides.translationSubtitle(slide.flow) }
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            spacing: 16
            Grid {
                id: grid
                width: parent.width
                columns: 3
                columnSpacing: 10
                rowSpacing: 10
                opacity: slide.flow.translationOffered.length > 0 ? 1 : 0
                Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
                Repeater {
                    model: slide.cards
                    LanguageCard {
                        required property var modelData
                        objectName: "target-" + modelData.code
                        width: (grid.width - 20) / 3
                        name: modelData.name
                        key: modelData.badge
                        isSelected: modelData.letter !== ""
                        reachedByLetter: true
                        onClicked: slide.flow.toggleTranslationTarget(modelData.code, modelData.name)
                    }
                }
            }
            Button {
                visible: slide.more.length > 0
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                text: qsTr("More languages")
                onClicked: moreMenu.popup()
                Menu {
                    id: moreMenu
                    Repeater {
                        model: slide.more
                        MenuItem {
                            required property var modelData
                            text: modelData.name
                            checkable: true
                            checked: modelData.selected
                            onTriggered: slide.flow.toggleTranslationTarget(modelData.code, modelData.name)
                        }
                    }
                }
            }
            Item {
                width: parent.width
                height: 22
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    visible: slide.flow.translationTargetsNeedingDownload.length > 0
                    Text {
                        objectName: "translationDownloadText"
                        anchors.verticalCenter: parent.verticalCenter
                        text: { slide.flow.translationTargetsNeedingDownload
                                return slide.downloadFailure !== "" ? slide.downloadFailure : Slides.translationDownloadText(slide.flow) }
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption.size
                        color: Colors.secondary
                    }
                    AbstractButton {
                        id: download
                        objectName: "translationDownload"
                        anchors.verticalCenter: parent.verticalCenter
                        enabled: slide.downloading === ""
                        text: slide.downloading === "" ? qsTr("Download") : qsTr("Downloading…")
                        contentItem: Text { text: download.text; textFormat: Text.PlainText; font.pixelSize: Typography.caption.size; color: Colors.accent }
                        Accessible.role: Accessible.Button
                        Accessible.name: text
                        Accessible.onPressAction: if (enabled) clicked()
                        onClicked: {
                            slide.downloadFailure = ""
                            slide.downloading = slide.flow.translationTargetsNeedingDownload[0].languageCode
                            Slides.downloadTranslation(slide.flow, slide.downloading)
                        }
                    }
                }
            }
            Text {
                visible: slide.flow.activationMode !== "holdToRecord" && slide.anyChosen
                width: parent.width
                text: qsTr("These only work while you hold your dictation key down. You set it to start and stop on a press, so none of them will fire.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: Typography.caption.size
                color: Colors.secondary
            }
        }
        footer: OnboardingActionButtons {
            title: slide.anyChosen ? qsTr("Continue") : qsTr("Skip")
            onContinued: slide.flow.advance()
        }
    }
}
