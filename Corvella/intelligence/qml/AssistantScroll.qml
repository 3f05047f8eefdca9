import QtQuick

// A vertical scrolling column without indicators; with the bottom alignment it opens at its end,
// keeps its end in view as the content changes, and shows short content against its bottom edge.
Flickable {
    id: root
    property int alignment: Qt.AlignBottom
    default property alias content: holder.data
    readonly property bool anchorsBottom: alignment === Qt.AlignBottom
    readonly property real columnHeight: holder.childrenRect.height + 32
    clip: true
    contentWidth: width
    contentHeight: Math.max(height, columnHeight)
    boundsBehavior: Flickable.StopAtBounds
    property bool followsEnd: true

    Item {
        id: holder
        width: root.width
        y: 16 + (root.anchorsBottom ? Math.max(0, root.height - root.columnHeight)
                                    : Math.max(0, (root.height - root.columnHeight) / 2))
        height: childrenRect.height
    }
    function keepEnd() {
        if (anchorsBottom && followsEnd) contentY = Math.max(0, contentHeight - height)
    }
    onMovementEnded: followsEnd = atYEnd
    onContentHeightChanged: keepEnd()
    onHeightChanged: keepEnd()
}
