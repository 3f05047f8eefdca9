import QtQuick
import QtQuick.Controls

// A menu rebuilt from `entries` each time it opens: [{title, value, enabled}]; an entry with
// `enabled: false` is a section heading.
Menu {
    id: menu
    property var entries: []
    signal chosen(var value)
    property Component entryComponent: Component { MenuItem {} }
    function rebuild() {
        while (count > 0) {
            const old = takeItem(0)
            if (old) old.destroy()
        }
        for (let i = 0; i < entries.length; ++i) {
            const entry = entries[i]
            const item = entryComponent.createObject(null, {text: entry.title, enabled: entry.enabled !== false})
            item.triggered.connect(() => menu.chosen(entry.value))
            addItem(item)
        }
    }
    onAboutToShow: rebuild()
}
