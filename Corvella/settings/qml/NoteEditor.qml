import QtQuick
import QtQuick.Controls
import TessalineUI

// The multi-line plain-text box of the profile and coach notes.
TextArea {
    id: editor
    width: parent ? parent.width : implicitWidth
    implicitHeight: Math.max(62, contentHeight + topPadding + bottomPadding)
    padding: 6
    wrapMode: TextEdit.Wrap
    textFormat: TextEdit.PlainText
    font.pixelSize: Typography.body.size
    color: Colors.primary
    background: Rectangle {
        // No edge of its own: ringed while it has the keyboard.
        FocusRing { shown: editor.activeFocus }
        radius: 6
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
    }
}
