import QtQuick
import TessalineUI

// The design's scroll indicator for a Flickable: a thin thumb at the trailing edge, shown while the
// content is taller than the view. Place it beside the Flickable in the same parent, or give it the
// Flickable itself as parent.
Rectangle {
    required property Flickable flickable
    readonly property bool isInside: parent === flickable
    visible: flickable.visible && flickable.contentHeight > flickable.height + 1
    x: (isInside ? 0 : flickable.x) + flickable.width - width - 2
    y: (isInside ? 0 : flickable.y)
       + Math.max(0, Math.min(flickable.visibleArea.yPosition, 1 - flickable.visibleArea.heightRatio)) * flickable.height
    width: 4
    height: Math.max(24, flickable.visibleArea.heightRatio * flickable.height)
    radius: 2
    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.25)
}
