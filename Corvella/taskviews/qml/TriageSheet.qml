import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI

// The tasks found in a recording: tick the ones to keep, choose their list, add them. Return adds,
// Escape closes without adding.
Popup {
    id: root
    property var model
    modal: true
    focus: true
    width: 460
    padding: 24
    closePolicy: Popup.NoAutoClose
    onClosed: if (root.model.showsTriage) root.model.closeTriage()

    Shortcut { sequence: "Return"; enabled: root.visible; onActivated: root.model.addAccepted() }
    Shortcut { sequence: "Enter"; enabled: root.visible; onActivated: root.model.addAccepted() }
    Shortcut { sequence: "Escape"; enabled: root.visible; onActivated: root.model.closeTriage() }

    contentItem: Column {
        spacing: 16
        EmptyState {
            visible: root.model.proposals.length === 0
            width: parent.width
            title: qsTr("Nothing to do in that one")
            systemImage: "checkmark.circle"
            message: qsTr("Your note is saved.")
            actionTitle: qsTr("Done")
            action: function () { root.model.closeTriage() }
        }
        Column {
            visible: root.model.proposals.length > 0
            width: parent.width
            spacing: 4
            Text {
                text: qsTr("Things to do")
                textFormat: Text.PlainText
                font.pixelSize: Typography.title2Size
                font.weight: Font.Bold
                color: Colors.primary
            }
            Text {
                objectName: "triageSubheading"
                width: parent.width
                text: qsTr("Out of what you just said. Your note is kept either way.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Typography.subheadlineSize
                color: Colors.secondary
            }
        }
        ScrollView {
            visible: root.model.proposals.length > 0
            width: parent.width
            height: Math.min(320, list.implicitHeight)
            Column {
                id: list
                width: parent.width
                Repeater {
                    model: root.model.proposals
                    delegate: ProposalRow {
                        id: proposalRow
                        required property var modelData
                        required property int index
                        width: list.width
                        title: modelData.title
                        subtitle: modelData.detail
                        isOn: modelData.isAccepted
                        onToggle: function () { root.model.toggleProposal(proposalRow.index) }
                        PressButton {
                            id: bucketButton
                            objectName: "bucketButton"
                            enabled: proposalRow.modelData.isAccepted
                            opacity: enabled ? 1 : 0.4
                            Accessible.role: Accessible.ButtonMenu
                            Accessible.name: qsTr("Goes in %1").arg(proposalRow.modelData.bucketTitle)
                            onClicked: bucketMenu.popup(bucketButton, 0, bucketButton.height + 2)
                            contentItem: Row {
                                spacing: 4
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: proposalRow.modelData.bucketTitle
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.subheadlineSize
                                    color: Colors.primary
                                }
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "chevron.up.chevron.down"
                                    size: Typography.subheadlineSize - 3
                                    color: Colors.secondary
                                }
                            }
                            Menu {
                                id: bucketMenu
                                objectName: "bucketMenu"
                                title: qsTr("Goes in")
                                MenuItem {
                                    text: qsTr("Next")
                                    icon.name: "arrow.right.circle"
                                    checkable: true
                                    checked: proposalRow.modelData.bucket === "next"
                                    onTriggered: root.model.setProposalBucket(proposalRow.index, "next")
                                }
                                MenuItem {
                                    text: qsTr("Waiting")
                                    icon.name: "person.crop.circle.badge.clock"
                                    checkable: true
                                    checked: proposalRow.modelData.bucket === "waiting"
                                    onTriggered: root.model.setProposalBucket(proposalRow.index, "waiting")
                                }
                                MenuItem {
                                    text: qsTr("Later")
                                    icon.name: "moon.zzz"
                                    checkable: true
                                    checked: proposalRow.modelData.bucket === "later"
                                    onTriggered: root.model.setProposalBucket(proposalRow.index, "later")
                                }
                            }
                        }
                    }
                }
            }
        }
        ActionStack {
            visible: root.model.proposals.length > 0
            width: parent.width
            primary: root.model.addLabel
            primaryAction: function () { root.model.addAccepted() }
            secondary: qsTr("Not now")
            secondaryAction: function () { root.model.closeTriage() }
        }
    }
}
