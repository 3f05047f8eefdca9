import QtQuick
import QtQuick.Controls
import TessalineUI

// A modal question with a destructive button and a cancel button.
Dialog {
    id: confirm
    property string message: ""
    property string destructiveTitle: ""
    property string cancelTitle: ""
    signal confirmed()
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    Text {
        width: 300
        wrapMode: Text.WordWrap
        text: confirm.message
        textFormat: Text.PlainText
        color: Colors.primary
    }
    footer: DialogButtonBox {
        Button {
            text: confirm.cancelTitle
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
        }
        Button {
            text: confirm.destructiveTitle
            Accessible.name: text
            DialogButtonBox.buttonRole: DialogButtonBox.DestructiveRole
            onClicked: { confirm.close(); confirm.confirmed() }
        }
    }
}
