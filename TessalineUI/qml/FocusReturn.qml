import QtQuick
import QtQuick.Templates as T

// Qt hands a closed popup's keyboard back to the window without giving any item active focus, so
// keys go nowhere until Tab is pressed. The item that had the keyboard when `popup` opened takes
// it back, unless something else has taken it since. Put it inside the popup's background.
Item {
    id: root
    required property T.Popup popup
    visible: false
    property Item previous: null
    property var window: null
    property Item overlay: null
    readonly property var currentWindow: Window.window
    readonly property Item currentOverlay: T.Overlay.overlay

    function within(item, ancestor) {
        for (let at = item; at; at = at.parent)
            if (at === ancestor) return true
        return false
    }
    function inOverlay(item) { return within(item, root.overlay) }
    Connections {
        target: root.popup
        function onAboutToShow() {
            root.window = root.currentWindow
            root.overlay = root.currentOverlay
            const focused = root.window ? root.window.activeFocusItem : null
            // A submenu's keyboard goes back with its parent menu's.
            root.previous = focused && !root.inOverlay(focused) ? focused : null
        }
        function onClosed() {
            const previous = root.previous
            const window = root.window
            root.previous = null
            if (!previous || !window || !previous.visible || !previous.enabled) return
            const now = window.activeFocusItem
            if (now && now !== window.contentItem && now.visible && !root.inOverlay(now)) return
            // A popup the choice opened (a confirmation) keeps the keyboard: this one sits in the popup's
            // background, whose parent is the popup's own item.
            const own = root.parent ? root.parent.parent : null
            if (now && now !== root.overlay && root.inOverlay(now) && !root.within(now, own)) return
            previous.forceActiveFocus()
        }
    }
}
