import QtQuick

// A padded block at the bottom of a card.
Item {
    default property alias content: column.data
    property alias spacing: column.spacing
    width: parent ? parent.width : implicitWidth
    implicitHeight: column.implicitHeight + 20
    Column {
        id: column
        x: 16
        y: 10
        width: parent.width - 32
        spacing: 6
    }
}
