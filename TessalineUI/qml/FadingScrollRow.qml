import QtQuick
import TessalineUI

// A horizontal row that fades out toward an edge only while more content lies beyond it, and
// keeps the selected item centred. Items are the row's children; `selectedIndex` picks one, or
// `selectedItem` names any item inside them.
Item {
    id: root
    property real margin: 16
    property real fade: 24
    property int selectedIndex: -1
    property Item selectedItem: null
    default property alias items: row.data
    // Which edges hide content; from the visible rectangle with 1 point of slack.
    readonly property bool fadesLeading: flick.contentX > 1
    readonly property bool fadesTrailing: flick.contentX + flick.width < flick.contentWidth - 1
    implicitHeight: row.implicitHeight

    Flickable {
        id: flick
        anchors.fill: parent
        contentWidth: row.implicitWidth + 2 * root.margin
        contentHeight: height
        flickableDirection: Flickable.HorizontalFlick
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        Row {
            id: row
            x: root.margin
            height: parent.height
        }
        Behavior on contentX {
            id: scrollSpring
            enabled: false
            FluidAnimation { spring: Motion.make(0.5, 0.85) }
        }
    }
    // The edge fades, over the content: the backdrop colour ramps in where content is cut off.
    property color backdrop: Colors.windowBackground
    Rectangle {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: root.fadesLeading ? root.fade : 0
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: root.backdrop }
            GradientStop { position: 1; color: Qt.rgba(root.backdrop.r, root.backdrop.g, root.backdrop.b, 0) }
        }
    }
    Rectangle {
        anchors { right: parent.right; top: parent.top; bottom: parent.bottom }
        width: root.fadesTrailing ? root.fade : 0
        Behavior on width { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
        gradient: Gradient {
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: Qt.rgba(root.backdrop.r, root.backdrop.g, root.backdrop.b, 0) }
            GradientStop { position: 1; color: root.backdrop }
        }
    }
    function selected() {
        if (selectedItem) return selectedItem
        if (selectedIndex < 0 || selectedIndex >= row.children.length) return null
        return row.children[selectedIndex]
    }
    // The first centring waits for the row to be laid out at its width, and is never animated.
    property bool centred: false
    function centre(animated) {
        const item = selected()
        if (!item || flick.width <= 0) return
        const middle = item.mapToItem(row, item.width / 2, 0).x
        const target = row.x + middle - flick.width / 2
        scrollSpring.enabled = animated && centred && !Motion.prefersReducedMotion
        flick.contentX = Math.max(0, Math.min(target, flick.contentWidth - flick.width))
        scrollSpring.enabled = false
        centred = true
    }
    Component.onCompleted: Qt.callLater(centre, false)
    onWidthChanged: if (!centred) Qt.callLater(centre, false)
    onSelectedIndexChanged: centre(true)
    // A new item may not be placed in its row yet: it is centred once the layout is through.
    onSelectedItemChanged: Qt.callLater(centre, true)
}
