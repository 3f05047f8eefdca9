import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The account's sign-in: an e-mail address, a one-time code sent to it, then the code. The texts
// are the caller's; this section edits them through the two edit signals.
Column {
    id: section
    property string email: ""
    property string code: ""
    signal emailEdited(string text)
    signal codeEdited(string text)
    signal signedIn()
    spacing: 8

    AccountSignInModel {
        id: account
        onSucceeded: section.signedIn()
    }

    // Said first, before anything is typed: this copy has nowhere to sign in.
    SettingsWarning {
        objectName: "accountUnavailable"
        visible: !account.available
        width: parent.width
        text: account.unavailableText
    }
    SettingsWarning {
        objectName: "accountNotice"
        visible: account.available && account.notice.length > 0
        width: parent.width
        text: account.notice
    }
    SettingsInfoText {
        visible: account.available
        width: parent.width
        text: qsTr("Sign in to your Corvella account to connect this computer. We will e-mail you a code.")
    }
    Row {
        visible: account.available
        spacing: 8
        width: parent.width
        TextField {
            id: emailField
            objectName: "accountEmail"
            width: parent.width - sendButton.width - 8
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: qsTr("E-mail address")
            Accessible.name: qsTr("E-mail address")
            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
            enabled: !account.busy
            text: section.email
            onTextEdited: section.emailEdited(text)
            onAccepted: if (sendButton.enabled) sendButton.clicked()
        }
        Button {
            id: sendButton
            objectName: "accountSendCode"
            anchors.verticalCenter: parent.verticalCenter
            text: account.codeSent ? qsTr("Send Again") : qsTr("Send Code")
            highlighted: !account.codeSent
            Accessible.name: text
            enabled: !account.busy && section.email.trim().length > 0
            onClicked: account.sendCode(section.email)
        }
    }
    Row {
        visible: account.available && account.codeSent
        spacing: 8
        width: parent.width
        TextField {
            id: codeField
            objectName: "accountCode"
            width: parent.width - signInButton.width - 8
            anchors.verticalCenter: parent.verticalCenter
            placeholderText: qsTr("Code from the e-mail")
            Accessible.name: qsTr("Sign-in code")
            inputMethodHints: Qt.ImhNoPredictiveText
            enabled: !account.busy
            text: section.code
            onTextEdited: section.codeEdited(text)
            onAccepted: if (signInButton.enabled) signInButton.clicked()
            onVisibleChanged: if (visible) forceActiveFocus()
        }
        Button {
            id: signInButton
            objectName: "accountSignIn"
            anchors.verticalCenter: parent.verticalCenter
            text: qsTr("Sign In")
            highlighted: true
            Accessible.name: text
            enabled: !account.busy && section.code.trim().length > 0
            onClicked: account.signIn(section.email, section.code)
        }
    }
    Row {
        visible: account.busy || (account.codeSent && account.failure.length === 0)
        spacing: 6
        width: parent.width
        BusyIndicator {
            visible: account.busy
            running: visible
            width: 14
            height: 14
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: "accountProgress"
            width: parent.width - (account.busy ? 20 : 0)
            anchors.verticalCenter: parent.verticalCenter
            text: account.busy ? account.progress
                               : qsTr("We sent a code to %1. It can take a minute to arrive.").arg(account.sentTo)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
    }
    SettingsWarning {
        objectName: "accountFailure"
        visible: account.failure.length > 0
        width: parent.width
        text: account.failure
    }
}
