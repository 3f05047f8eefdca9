import QtQuick
import TessalineUI
import QtQuick.Controls

// A growing text field with a send button; a line break commits instead of staying in the text.
ComposerSurface {
    id: root
    property alias text: field.text
    property string prompt: ""
    property string commitLabel: ""
    property bool focusesOnAppear: false
    // A field for one entry after another keeps the keyboard after a commit, ready for the next.
    property bool keepsFocusOnCommit: false
    signal commit()
    leading: 16

    function tryCommit() {
        if (field.text.trim().length === 0) return
        if (!keepsFocusOnCommit) field.focus = false
        root.commit()
    }
    Row {
        spacing: 8
        width: root.width - root.leading - 8
        TextArea {
            id: field
            width: parent.width - 38
            placeholderText: root.prompt
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            font.pixelSize: Typography.title3Size
            background: null
            padding: 0
            topPadding: 5
            height: Math.max(30, Math.min(contentHeight + 10, font.pixelSize * 1.3 * 4 + 10))
            property bool stripping: false
            onTextChanged: {
                if (stripping || text.indexOf("\n") < 0) return
                // Removed in place: assigning `text` here would cut the caller's binding to it, and
                // the field would keep its text after the caller empties it.
                stripping = true
                for (let at = text.lastIndexOf("\n"); at >= 0; at = text.lastIndexOf("\n")) remove(at, at + 1)
                stripping = false
                root.tryCommit()
            }
        }
        SendButton {
            anchors.bottom: parent.bottom
            systemImage: "arrow.up"
            label: root.commitLabel
            isEnabled: field.text.trim().length > 0
            onClicked: root.tryCommit()
        }
    }
    Component.onCompleted: if (focusesOnAppear) field.forceActiveFocus()
}
