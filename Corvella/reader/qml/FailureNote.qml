import QtQuick
import TessalineUI

// A failure of the reader's work, shown where the work was started until dismissed.
Rectangle {
    id: root
    property string message: ""
    // A button beside the message when set ("Open"), which says `acted`.
    property string actionTitle: ""
    signal dismissed()
    signal acted()
    visible: message.length > 0
    implicitHeight: visible ? text.implicitHeight + 20 : 0
    radius: 10
    color: Qt.rgba(Colors.warning.r, Colors.warning.g, Colors.warning.b, 0.12)
    Symbol {
        id: icon
        x: 12; y: 11
        name: "exclamationmark.triangle.fill"
        size: 13
        color: Colors.warning
    }
    Text {
        id: text
        anchors { left: icon.right; leftMargin: 8; right: action.visible ? action.left : close.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        text: root.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: Colors.primary
    }
    ReaderTextButton {
        id: action
        objectName: "failureNoteAction"
        visible: root.actionTitle.length > 0
        anchors { right: close.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        symbol: "arrow.up.forward"
        title: root.actionTitle
        onClicked: root.acted()
    }
    RowActionButton {
        id: close
        anchors { right: parent.right; rightMargin: 8; verticalCenter: parent.verticalCenter }
        symbol: "xmark"
        help: qsTr("Dismiss")
        accessibilityLabel: qsTr("Dismiss")
        onClicked: root.dismissed()
    }
}
