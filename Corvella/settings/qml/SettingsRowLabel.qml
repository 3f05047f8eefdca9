import QtQuick
import TessalineUI

// The label of a settings row: optional symbol, title, optional info button, optional subtitle.
Column {
    id: label
    property string title: ""
    property string subtitle: ""
    property string info: ""
    property string systemImage: ""
    spacing: 2
    Row {
        spacing: 4
        Item {
            visible: label.systemImage.length > 0
            width: 16
            height: titleText.height
            Symbol {
                anchors.centerIn: parent
                name: label.systemImage
                size: Typography.body.size
                color: Colors.secondary
            }
        }
        Text {
            id: titleText
            text: label.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.body.size
            color: Colors.primary
            width: Math.min(implicitWidth, label.width - (label.systemImage.length > 0 ? 20 : 0)
                            - (label.info.length > 0 ? 24 : 0))
            elide: Text.ElideRight
        }
        SettingsInfoButton {
            visible: label.info.length > 0
            anchors.verticalCenter: titleText.verticalCenter
            text: label.info
        }
    }
    Text {
        visible: label.subtitle.length > 0
        width: label.width
        text: label.subtitle
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
    }
}
