import QtQuick
import TessalineUI

// Composer chrome: content inset `leading` on the leading side and 8 elsewhere, at least 46 high.
Item {
    id: root
    property real leading: 16
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width + leading + 8
    implicitHeight: Math.max(46, holder.childrenRect.height + 16)
    GlassSurface { anchors.fill: parent; radius: 23 }
    Item {
        id: holder
        anchors { fill: parent; leftMargin: root.leading; rightMargin: 8; topMargin: 8; bottomMargin: 8 }
    }
}
