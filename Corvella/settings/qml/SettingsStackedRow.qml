import QtQuick
import TessalineUI

// A row whose control sits under its label and takes the full width.
Item {
    id: row
    property string title: ""
    property string subtitle: ""
    property string info: ""
    property string systemImage: ""
    property bool dividerAbove: false
    default property alias control: controlHolder.data
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 20
    onVisibleChanged: if (parent && parent.relayoutDividers) parent.relayoutDividers()
    Rectangle {
        visible: row.dividerAbove
        x: 16
        width: row.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    Column {
        id: column
        x: 16
        y: 10
        width: row.width - 32
        spacing: 8
        SettingsRowLabel {
            width: parent.width
            title: row.title
            subtitle: row.subtitle
            info: row.info
            systemImage: row.systemImage
        }
        Item {
            id: controlHolder
            width: parent.width
            implicitHeight: childrenRect.height
        }
    }
}
