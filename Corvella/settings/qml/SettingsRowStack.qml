import QtQuick

// Rows with a divider between visible neighbours, none before the first or after the last.
Column {
    id: stack
    width: parent ? parent.width : implicitWidth
    spacing: 0
    function relayoutDividers() {
        let first = true
        for (let i = 0; i < children.length; ++i) {
            const child = children[i]
            if (child.dividerAbove === undefined) continue
            child.dividerAbove = child.visible && !first
            if (child.visible) first = false
        }
    }
    onChildrenChanged: Qt.callLater(relayoutDividers)
    Component.onCompleted: relayoutDividers()
}
