import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The question asked before something that cannot be undone: its title always shown, the message,
// then the destructive action and the way out ("Cancel"). Closing it any other way changes nothing.
T.Popup {
    id: root
    property string title
    property string message
    property string actionTitle
    property string cancelTitle: qsTr("Cancel")
    signal confirmed()
    parent: T.Overlay.overlay
    anchors.centerIn: parent
    width: 360
    padding: 20
    // Templates leave the size to the style: the box grows with its content.
    implicitHeight: implicitContentHeight + topPadding + bottomPadding
    modal: true
    focus: true
    closePolicy: T.Popup.CloseOnEscape | T.Popup.CloseOnPressOutside
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, Colors.isDark ? 0.45 : 0.25) }
    background: Rectangle {
        radius: 14
        color: Colors.cardSurface
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    contentItem: Column {
        spacing: 10
        Accessible.role: Accessible.AlertMessage
        Accessible.name: root.title
        Text {
            width: root.availableWidth
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.bodySize + 2
            font.weight: Font.DemiBold
            color: Colors.primary
        }
        Text {
            width: root.availableWidth
            text: root.message
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: Typography.bodySize
            color: Colors.secondary
        }
        Item { width: 1; height: 6 }
        Row {
            anchors.right: parent.right
            spacing: 8
            CorvellaButtonShape {
                objectName: "confirmCancel"
                text: root.cancelTitle
                Accessible.name: text
                onClicked: root.close()
            }
            CorvellaButtonShape {
                objectName: "confirmAction"
                prominent: true
                tint: Colors.recordRed
                text: root.actionTitle
                Accessible.name: text
                // Closed first: what the confirmation does may destroy the dialog (a list row that owns it).
                onClicked: {
                    root.close()
                    root.confirmed()
                }
            }
        }
    }
}
