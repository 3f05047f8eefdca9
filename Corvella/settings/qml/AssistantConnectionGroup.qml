import QtQuick
import TessalineUI
import Corvella.Settings

// Lets outside assistants read and add to the library through the remote gateway while Corvella runs.
SettingsGroup {
    id: group
    title: qsTr("Connections")
    systemImage: "puzzlepiece.extension.fill"
    wrapped: true
    // What the sign-in section edits; kept while the group is shown.
    property string email: ""
    property string code: ""
    AssistantConnectionModel { id: connection }

    SettingsRowStack {
        SettingsToggleRow {
            objectName: "assistantSwitch"
            title: qsTr("ChatGPT and Codex")
            // With no account server nothing here can work: say so instead of offering it.
            subtitle: connection.unavailable.length > 0
                      ? connection.unavailable
                      : qsTr("Let them read and add to your notes and tasks while Corvella is open.")
            systemImage: "bubble.left.and.text.bubble.right"
            enabled: connection.unavailable.length === 0
            isOn: connection.enabled
            onToggled: on => connection.enabled = on
        }
        SettingsNote {
            objectName: "assistantSignIn"
            visible: connection.asking && !connection.signedIn
            spacing: 8
            AccountSignInSection {
                width: parent.width
                email: group.email
                code: group.code
                onEmailEdited: text => group.email = text
                onCodeEdited: text => group.code = text
                onSignedIn: {
                    group.code = ""
                    connection.signedInBySection()
                }
            }
        }
        SettingsRow {
            objectName: "assistantComputer"
            visible: connection.paired
            title: connection.computerName
            subtitle: connection.status
            RowActionButton {
                anchors.verticalCenter: parent.verticalCenter
                title: qsTr("Disconnect")
                help: qsTr("Remove this computer from remote access")
                accessibilityLabel: qsTr("Disconnect this computer")
                onClicked: connection.disconnect()
            }
        }
        SettingsNote {
            objectName: "assistantProblem"
            visible: connection.problem.length > 0
            SettingsWarning { text: connection.problem }
        }
    }
}
