import QtQuick
import QtQuick.Controls
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// Optional capabilities, each stored the moment its card is tapped.
Item {
    id: slide
    property var flow
    property var enabledNames: Slides.enabledFeatures(flow)
    function isOn(name) { return name === "rewriting" ? flow.isRewriting : enabledNames.indexOf(name) >= 0 }
    function toggle(name) {
        const on = Slides.toggleFeature(flow, name, isOn(name))
        const rest = enabledNames.filter(n => n !== name)
        enabledNames = on ? rest.concat([name]) : rest
    }
    SlideScaffold {
        title: qsTr("What else Corvella does")
        subtitle: qsTr("Turn on what you want. Every one of these is a switch in Settings afterwards.")
        Grid {
            id: grid
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(440, parent.width)
            columns: 2
            columnSpacing: 10
            rowSpacing: 10
            // Every card as tall as the tallest, so a title on two lines keeps the rows even.
            readonly property real cardHeight: {
                let tallest = 78
                for (let i = 0; i < cards.count; ++i) {
                    const card = cards.itemAt(i)
                    if (card) tallest = Math.max(tallest, card.implicitContentHeight)
                }
                return tallest
            }
            Repeater {
                id: cards
                model: [
                    {id: "rewriting", symbol: "sparkles", title: qsTr("Write it up")},
                    {id: "tidying", symbol: "scissors", title: qsTr("Tidy as I talk"), detail: qsTr("Drops um, uh and the words you said twice.")},
                    {id: "notetaker", symbol: "record.circle", title: qsTr("Take meeting notes"), detail: qsTr("Offers to record a call, then writes it up.")},
                    {id: "livePreview", symbol: "eye", title: qsTr("Show the words"), detail: qsTr("Watch the text arrive while you talk.")},
                    {id: "learning", symbol: "graduationcap", title: qsTr("Learn my words"), detail: qsTr("Keeps the corrections you make to a name.")},
                    {id: "sharing", symbol: "icloud", title: qsTr("Follow me to my other computers"),
                     detail: Slides.hasSyncedFolder() ? qsTr("Your setup travels through your own synced folder.")
                                                      : qsTr("Needs a synced folder, chosen in Settings → Notes.")}
                ]
                AbstractButton {
                    id: card
                    required property var modelData
                    objectName: "feature-" + modelData.id
                    // Following needs a synced folder: without one there is nothing to switch on here.
                    enabled: modelData.id !== "sharing" || Slides.hasSyncedFolder()
                    readonly property bool on: { slide.enabledNames; slide.flow.isRewriting; return slide.isOn(modelData.id) }
                    readonly property color tint: OnboardingDesign.palette.primary
                    width: (grid.width - 10) / 2
                    height: grid.cardHeight
                    Accessible.role: Accessible.CheckBox
                    Accessible.name: modelData.title
                    Accessible.checkable: true
                    Accessible.checked: on
                    Accessible.onPressAction: slide.toggle(modelData.id)
                    // Read by assistive technology as the switch's state; the tap above flips it.
                    checked: on
                    onClicked: slide.toggle(modelData.id)
                    background: Rectangle {
                        radius: 12
                        color: card.on ? Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.14)
                                       : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
                        border.width: card.on ? 1.5 : 1
                        border.color: card.on ? card.tint : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
                    }
                    contentItem: Column {
                        spacing: 4
                        padding: 10
                        Row {
                            spacing: 6
                            width: card.width - 20
                            Rectangle {
                                width: 20
                                height: 20
                                radius: 6
                                color: card.on ? Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.16)
                                               : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
                                Symbol { anchors.centerIn: parent; name: card.modelData.symbol; size: 12; color: card.on ? card.tint : Colors.secondary }
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 52
                                text: card.modelData.title
                                textFormat: Text.PlainText
                                // A long title takes a second line rather than an ellipsis, never under the check.
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                color: Colors.primary
                            }
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: card.on ? "checkmark.circle.fill" : "circle"
                                size: 14
                                color: card.on ? card.tint : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
                            }
                        }
                        Text {
                            width: card.width - 20
                            text: card.modelData.id === "rewriting"
                                  ? (slide.flow.isRewriting, slide.flow.rewriteKey, Slides.rewritingDetail(slide.flow))
                                  : card.modelData.detail
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.caption.size
                            color: Colors.secondary
                        }
                    }
                }
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            onContinued: slide.flow.advance()
        }
    }
}
