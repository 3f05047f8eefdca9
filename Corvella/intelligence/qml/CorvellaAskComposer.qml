import QtQuick
import QtQuick.Controls as C
import TessalineUI

// The question field and its send button in the glass capsule. Return sends (Shift+Return breaks the
// line); the host decides whether a send is taken.
ComposerSurface {
    id: root
    property string placeholder: ""
    property bool isAsking: false
    property alias question: field.text
    readonly property bool canSend: question.trim().length > 0 && !isAsking
    signal send()
    leading: 16

    function takeFocus() { field.forceActiveFocus() }

    Row {
        spacing: 8
        width: root.width - root.leading - 8
        C.ScrollView {
            id: scroller
            width: parent.width - 38
            readonly property real lineHeight: fontMetrics.lineSpacing
            // One to five lines, then it scrolls.
            height: Math.max(30, Math.min(field.implicitHeight, lineHeight * 5 + field.topPadding + field.bottomPadding))
            anchors.bottom: parent.bottom
            C.ScrollBar.vertical.policy: C.ScrollBar.AlwaysOff
            C.ScrollBar.horizontal.policy: C.ScrollBar.AlwaysOff
            C.TextArea {
                id: field
                objectName: "askField"
                placeholderText: root.placeholder
                textFormat: TextEdit.PlainText
                wrapMode: TextEdit.Wrap
                font.pixelSize: Typography.bodySize
                color: Colors.primary
                background: null
                padding: 0
                topPadding: 7
                bottomPadding: 7
                Keys.onPressed: event => {
                    if (event.key !== Qt.Key_Return && event.key !== Qt.Key_Enter) return
                    // Keys belong to the input method while it composes.
                    if (field.preeditText.length > 0 || (event.modifiers & Qt.ShiftModifier)) return
                    event.accepted = true
                    root.send()
                }
            }
        }
        SendButton {
            objectName: "askSendButton"
            anchors.bottom: parent.bottom
            systemImage: root.isAsking ? "ellipsis" : "arrow.up"
            label: qsTr("Ask")
            isEnabled: root.canSend
            onClicked: root.send()
        }
    }
    FontMetrics { id: fontMetrics; font: field.font }
}
