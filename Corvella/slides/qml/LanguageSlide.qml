import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// The languages the user dictates in, the keys of extra languages and the state of their models.
Item {
    id: slide
    property var flow
    Component.onCompleted: flow.startModels()
    // Everything below follows the flow; a change of any of these rebuilds the lists.
    readonly property var watch: [flow.languageCodes, flow.languageShortcuts, flow.dictationKey, flow.activationMode]
    // Rebuilt by hand on each change: the bindings did not follow a toggled card.
    property var cards: Slides.languageCards(flow)
    property var more: Slides.moreLanguages(flow)
    function refresh() {
        cards = Slides.languageCards(flow)
        more = Slides.moreLanguages(flow)
    }
    Connections {
        target: slide.flow
        function onLanguageCodesChanged() { slide.refresh() }
        function onLanguageShortcutsChanged() { slide.refresh() }
        function onDictationKeyChanged() { slide.refresh() }
        function onActivationModeChanged() { slide.refresh() }
    }

    SlideScaffold {
        title: qsTr("What will you dictate in?")
        subtitle: slide.flow.languageShortcuts.length > 0
                  ? qsTr("Pick every language you speak. Each one shows the key that starts it.")
                  : qsTr("Pick every language you speak. Corvella hears them all at once, so you can switch mid-sentence without touching anything.")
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
                Repeater {
                    model: slide.cards
                    LanguageCard {
                        required property var modelData
                        objectName: "language-" + modelData.code
                        width: (grid.width - 20) / 3
                        name: modelData.name
                        key: modelData.key
                        isSelected: modelData.selected
                        canPromote: modelData.canPromote
                        onClicked: Slides.toggleLanguage(slide.flow, modelData.code)
                        onPromote: Slides.promoteLanguage(slide.flow, modelData.code)
                    }
                }
            }
            Button {
                id: moreButton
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
                            text: modelData.available ? modelData.name
                                                      : qsTr("%1 (not available on this computer)").arg(modelData.name)
                            enabled: modelData.available || modelData.selected
                            checkable: true
                            checked: modelData.selected
                            onTriggered: Slides.toggleLanguage(slide.flow, modelData.code)
                        }
                    }
                }
            }
            Column {
                visible: slide.flow.needsLanguageKeys
                width: parent.width
                spacing: 8
                Repeater {
                    model: slide.flow.languageShortcuts
                    LanguageKeyPicker {
                        required property var modelData
                        width: parent.width
                        shortcut: modelData
                        choices: { slide.watch; return slide.flow.keyChoiceNames(modelData.languageCode) }
                        onPicked: key => slide.flow.setKeyNamed(key, modelData.languageCode)
                    }
                }
            }
            ModelProgressRow {
                anchors.horizontalCenter: parent.horizontalCenter
                flow: slide.flow
                showsRetry: true
                barWidth: 160
            }
            Column {
                visible: slide.flow.modelPhase === "failed"
                width: parent.width
                spacing: 4
                Text {
                    objectName: "modelFailureAdvice"
                    width: parent.width
                    text: slide.flow.hasModelServer
                          ? qsTr("Corvella could not reach the download it needs to hear this language. A VPN, a company network or a firewall is the usual reason, and trying from another connection normally works.")
                          : qsTr("Install a speech model by hand, as the README describes (scripts/install_models.py with a model release folder), then try again.")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    horizontalAlignment: Text.AlignHCenter
                    font.pixelSize: Typography.caption.size
                    color: Colors.secondary
                }
                AbstractButton {
                    id: helpLink
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: qsTr("Ask us for a copy")
                    contentItem: Text { text: helpLink.text; textFormat: Text.PlainText; font.pixelSize: Typography.caption.size; color: Colors.accent }
                    Accessible.role: Accessible.Link
                    Accessible.name: text
                    Accessible.onPressAction: Slides.openLanguageHelp()
                    onClicked: Slides.openLanguageHelp()
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            onContinued: slide.flow.advance()
        }
    }
}
