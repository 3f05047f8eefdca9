import QtQuick
import TessalineUI

// A caption header (symbol, title, info button) above a card holding the content, or the bare content.
Column {
    id: group
    property string title: ""
    property string systemImage: ""
    property string info: ""
    property bool wrapped: true
    property alias footer: body.footer
    default property alias content: body.content
    width: parent ? parent.width : implicitWidth
    spacing: 8
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    Row {
        spacing: 4
        Symbol {
            visible: group.systemImage.length > 0
            anchors.verticalCenter: parent.verticalCenter
            name: group.systemImage
            size: Typography.caption.size + 1
            color: Colors.secondary
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: group.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
            Accessible.role: Accessible.Heading
            Accessible.name: text
        }
        SettingsInfoButton {
            visible: group.info.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: group.info
        }
    }
    SettingsCard {
        id: body
        width: group.width
        decorated: group.wrapped
    }
}
