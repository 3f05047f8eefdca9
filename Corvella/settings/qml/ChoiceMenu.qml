import QtQuick
import QtQuick.Controls

// A menu rebuilt from `entries` each time it opens: [{title, value, enabled}]; an entry with
// `enabled: false` is a section heading. It opens with the entry whose value is `current` highlighted.
Menu {
    id: menu
    property var entries: []
    property var current: undefined
    signal chosen(var value)
    // An entry follows the pointer only once the pointer has moved since the menu opened: a menu that
    // opens under a resting pointer would otherwise highlight whatever entry lands beneath it.
    property bool pointerMoved: false
    property point pointerStart: Qt.point(-1, -1)
    function notePointer(position) {
        if (pointerMoved) return
        if (pointerStart.x < 0) pointerStart = position
        else if (Math.abs(position.x - pointerStart.x) + Math.abs(position.y - pointerStart.y) > 3) pointerMoved = true
    }
    onPointerMovedChanged: {
        for (let i = 0; i < count; ++i) itemAt(i).hoverEnabled = pointerMoved
    }
    property Component entryComponent: Component {
        MenuItem {
            id: entryItem
            signal pointerAt(point position)
            HoverHandler { onPointChanged: entryItem.pointerAt(point.scenePosition) }
        }
    }
    function rebuild() {
        while (count > 0) {
            const old = takeItem(0)
            if (old) old.destroy()
        }
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const item = entryComponent.createObject(null, {text: entry.title, enabled: entry.enabled !== false,
                                                             hoverEnabled: pointerMoved})
            item.triggered.connect(() => menu.chosen(entry.value))
            if (item.pointerAt) item.pointerAt.connect(notePointer)
            addItem(item)
        }
    }
    // Built just before `popUpOver` opens it; any other opening builds it then.
    property bool built: false
    function currentEntryIndex() {
        return entries.findIndex(entry => entry.enabled !== false && entry.value === current)
    }
    // Opens over `anchor` the way a pop-up button does: the current entry lies on the anchor, under the
    // pointer that pressed it, so the entry the pointer highlights is the current one. Without a current
    // entry the menu drops below the anchor.
    function popUpOver(anchor) {
        rebuild()
        built = true
        const index = currentEntryIndex()
        if (index < 0) return popup(anchor, 0, anchor.height)
        // Measured here: the list inside lays the entries out only once the menu shows.
        let above = topPadding
        for (let i = 0; i < index; ++i) above += itemAt(i).height
        popup(anchor, 0, (anchor.height - itemAt(index).height) / 2 - above)
    }
    onAboutToShow: {
        pointerMoved = false
        pointerStart = Qt.point(-1, -1)
        if (!built) rebuild()
        built = false
    }
    // Once shown: the list inside has its entries then.
    onOpened: currentIndex = currentEntryIndex()
}
