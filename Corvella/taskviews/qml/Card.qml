import QtQuick
import TessalineUI

// A card: the content inset on every edge, full width, on the card colour with rounded corners.
Rectangle {
    id: root
    property real inset: 16
    default property alias content: holder.data
    width: parent ? parent.width : implicitWidth
    implicitHeight: holder.childrenRect.height + 2 * inset
    radius: 20
    color: Colors.cardSurface
    Item {
        id: holder
        x: root.inset
        y: root.inset
        width: root.width - 2 * root.inset
        height: childrenRect.height
    }
}
