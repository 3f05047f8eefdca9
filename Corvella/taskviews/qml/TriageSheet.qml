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
    width: 420
    padding: 20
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
        Text {
            visible: root.model.proposals.length > 0
            text: qsTr("Things to do")
            textFormat: Text.PlainText
            font.pixelSize: Typography.title3Size
            font.weight: Font.Bold
            color: Colors.primary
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
                        ToolButton {
                            enabled: proposalRow.modelData.isAccepted
                            text: proposalRow.modelData.bucketTitle + " ⌃⌄"
                            Accessible.name: qsTr("Goes in %1").arg(proposalRow.modelData.bucketTitle)
                            onClicked: bucketMenu.popup()
                            Menu {
                                id: bucketMenu
                                title: qsTr("Goes in")
                                MenuItem { text: qsTr("Next"); onTriggered: root.model.setProposalBucket(proposalRow.index, "next") }
                                MenuItem { text: qsTr("Waiting"); onTriggered: root.model.setProposalBucket(proposalRow.index, "waiting") }
                                MenuItem { text: qsTr("Later"); onTriggered: root.model.setProposalBucket(proposalRow.index, "later") }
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
