import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI

// The update panel: version, release notes as cards, and the action bar of the install state.
// Everything comes from `updatePanel`; the view keeps no state.
Item {
    id: root
    width: updatePanel.width
    implicitHeight: column.implicitHeight

    SystemPalette { id: system }

    component CapsuleButton: AbstractButton {
        id: capsule
        leftPadding: 20; rightPadding: 20; topPadding: 8; bottomPadding: 8
        contentItem: Text {
            text: capsule.text
            font.pixelSize: 13; font.weight: Font.DemiBold
            color: "white"
            textFormat: Text.PlainText
        }
        background: Rectangle { radius: height / 2; color: updatePanel.accent }
    }

    component Spinner: RowLayout {
        property alias label: spinnerLabel.text
        spacing: 8
        BusyIndicator { running: true; Layout.preferredWidth: 16; Layout.preferredHeight: 16 }
        Text {
            id: spinnerLabel
            font.pixelSize: 13; font.weight: Font.Medium
            color: Qt.rgba(0, 0, 0, 0.55)
            textFormat: Text.PlainText
        }
    }

    ColumnLayout {
        id: column
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 16; Layout.bottomMargin: 16
            spacing: 14
            Symbol { name: "waveform"; size: 52; color: updatePanel.accent }
            RowLayout {
                visible: updatePanel.hasRelease
                spacing: 6
                Symbol { name: "arrow.up"; size: 11; color: "black" }
                ColumnLayout {
                    spacing: 1
                    Text { text: updatePanel.version; font.pixelSize: 14; font.weight: Font.DemiBold; textFormat: Text.PlainText }
                    Text {
                        objectName: "subtitle"
                        text: updatePanel.subtitle
                        font.pixelSize: 10
                        color: Qt.rgba(0, 0, 0, 0.4)
                        textFormat: Text.PlainText
                    }
                }
            }
            Item { Layout.fillWidth: true }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        ScrollView {
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(notes.implicitHeight, updatePanel.releaseNotesHeight)
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            contentWidth: availableWidth
            ColumnLayout {
                id: notes
                width: parent.width
                spacing: 10
                Item { Layout.preferredHeight: 6 }
                Repeater {
                    model: updatePanel.sections
                    delegate: Rectangle {
                        id: sectionCard
                        required property var modelData
                        readonly property color sectionColor: modelData.color
                        Layout.fillWidth: true
                        Layout.leftMargin: 16; Layout.rightMargin: 16
                        implicitHeight: card.implicitHeight + 20
                        radius: 10
                        color: Qt.rgba(0, 0, 0, 0.05)
                        Rectangle {
                            x: 12; y: 10
                            width: updatePanel.sectionBarWidth
                            height: parent.height - 20
                            radius: width / 2
                            color: modelData.color
                        }
                        ColumnLayout {
                            id: card
                            x: 12 + updatePanel.sectionBarWidth + 10; y: 10
                            width: parent.width - x - 12
                            spacing: 6
                            RowLayout {
                                spacing: 5
                                Symbol { name: modelData.symbol; size: 9; color: modelData.color }
                                Text {
                                    text: modelData.title
                                    font.pixelSize: 10; font.weight: Font.DemiBold; font.letterSpacing: 0.5
                                    color: Qt.rgba(0, 0, 0, 0.55)
                                    textFormat: Text.PlainText
                                }
                            }
                            Text {
                                visible: modelData.text.length > 0
                                Layout.fillWidth: true
                                text: modelData.text
                                wrapMode: Text.Wrap
                                font.pixelSize: 12
                                color: Qt.rgba(0, 0, 0, 0.85)
                                textFormat: Text.PlainText
                            }
                            Repeater {
                                model: modelData.items
                                delegate: RowLayout {
                                    required property var modelData
                                    readonly property color tagColor: sectionCard.sectionColor
                                    Layout.fillWidth: true
                                    spacing: 6
                                    Text { text: "\u2022"; font.pixelSize: 11; color: Qt.rgba(0, 0, 0, 0.35); Layout.alignment: Qt.AlignTop }
                                    Text {
                                        Layout.fillWidth: true
                                        text: modelData.text
                                        // Our own markup of the note: text, emphasis and web links only.
                                        textFormat: Text.StyledText
                                        wrapMode: Text.Wrap
                                        font.pixelSize: 12
                                        color: Qt.rgba(0, 0, 0, 0.85)
                                        onLinkActivated: link => updatePanel.openLink(link)
                                    }
                                    Rectangle {
                                        visible: modelData.hasTag
                                        Layout.alignment: Qt.AlignTop
                                        implicitWidth: tagText.implicitWidth + 12
                                        implicitHeight: tagText.implicitHeight + 4
                                        radius: height / 2
                                        color: Qt.rgba(tagColor.r, tagColor.g, tagColor.b, 0.15)
                                        Text {
                                            id: tagText
                                            anchors.centerIn: parent
                                            text: modelData.tag
                                            font.pixelSize: 9; font.weight: Font.Medium
                                            color: tagColor
                                            textFormat: Text.PlainText
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: updatePanel.sections.length === 0 && updatePanel.rawNotes.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 16; Layout.rightMargin: 16
                    text: updatePanel.rawNotes
                    wrapMode: Text.Wrap
                    color: Qt.rgba(0, 0, 0, 0.55)
                    textFormat: Text.PlainText
                }
                Item { Layout.preferredHeight: 6 }
            }
        }

        Rectangle { Layout.fillWidth: true; height: 1; color: Qt.rgba(0, 0, 0, 0.1) }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 20; Layout.rightMargin: 20; Layout.topMargin: 14; Layout.bottomMargin: 14
            spacing: 16
            AbstractButton {
                objectName: "secondary"
                text: updatePanel.secondaryText
                contentItem: Text { text: parent.text; font.pixelSize: 12; color: Qt.rgba(0, 0, 0, 0.55); textFormat: Text.PlainText }
                background: Item {}
                onClicked: updatePanel.secondary()
            }
            Item { Layout.fillWidth: true }

            RowLayout {
                visible: updatePanel.stateKind === "downloading"
                spacing: 12
                Item {
                    implicitWidth: updatePanel.progressBarWidth
                    implicitHeight: updatePanel.progressBarHeight
                    Rectangle { anchors.fill: parent; radius: height / 2; color: Qt.rgba(0, 0, 0, 0.1) }
                    Rectangle {
                        objectName: "progressFill"
                        width: parent.width * updatePanel.progress
                        height: parent.height
                        radius: height / 2
                        color: system.highlight
                    }
                }
                Text {
                    objectName: "percent"
                    Layout.preferredWidth: updatePanel.percentageLabelWidth
                    horizontalAlignment: Text.AlignRight
                    text: updatePanel.percentText
                    font.pixelSize: 11
                    color: Qt.rgba(0, 0, 0, 0.55)
                    textFormat: Text.PlainText
                }
                AbstractButton {
                    padding: 6
                    Accessible.name: qsTr("Cancel Download")
                    ToolTip.text: qsTr("Cancel Download")
                    ToolTip.visible: hovered
                    contentItem: Symbol { name: "xmark.circle.fill"; size: 12; color: Qt.rgba(0, 0, 0, 0.45) }
                    background: Item {}
                    onClicked: updatePanel.cancelDownload()
                }
            }
            Spinner {
                visible: updatePanel.stateKind === "staging" || updatePanel.stateKind === "installing"
                label: updatePanel.spinnerText
            }
            RowLayout {
                visible: updatePanel.stateKind === "failed"
                spacing: 12
                ColumnLayout {
                    spacing: 4
                    Text {
                        objectName: "failure"
                        Layout.maximumWidth: 220
                        text: updatePanel.message
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: Qt.rgba(0, 0, 0, 0.7)
                        textFormat: Text.PlainText
                    }
                    AbstractButton {
                        visible: updatePanel.hasBrowserAddress
                        contentItem: RowLayout {
                            spacing: 4
                            Symbol { name: "arrow.down.to.line"; size: 10; color: updatePanel.accent }
                            Text { text: updatePanel.downloadManuallyText; font.pixelSize: 11; color: updatePanel.accent; textFormat: Text.PlainText }
                        }
                        background: Item {}
                        onClicked: updatePanel.openBrowserAddress()
                    }
                }
                CapsuleButton { text: updatePanel.tryAgainText; onClicked: updatePanel.retry() }
            }
            CapsuleButton {
                objectName: "primary"
                visible: updatePanel.stateKind === "idle" || updatePanel.stateKind === "ready"
                text: updatePanel.primaryText
                onClicked: updatePanel.primary()
            }
        }
    }
}
