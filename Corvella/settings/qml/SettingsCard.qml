import QtQuick
import TessalineUI

// A rounded, filled, outlined surface; its rows stack without gaps. A footer note ends the card.
Item {
    id: card
    default property alias content: column.data
    property string footer: ""
    // False: the rows alone, without fill or outline (a bare group).
    property bool decorated: true
    readonly property color fill: Colors.isDark ? Qt.rgba(0.16, 0.16, 0.16, 1) : Qt.rgba(0.97, 0.97, 0.97, 1)
    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + (note.visible ? note.implicitHeight : 0)

    Rectangle {
        visible: card.decorated
        anchors.fill: parent
        radius: 10
        color: card.fill
    }
    Column {
        id: column
        width: parent.width
        spacing: 0
    }
    SettingsNote {
        id: note
        y: column.height
        visible: card.footer.length > 0
        SettingsInfoText { text: card.footer }
    }
    Rectangle {
        visible: card.decorated
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
}
