pragma Singleton
import QtQuick

// The design's fixed numbers: spacing steps, durations and the key cap's colours.
QtObject {
    readonly property QtObject spacing: QtObject {
        readonly property real tight: 2
        readonly property real iconText: 2
        readonly property real micro: 4
        readonly property real small: 6
        readonly property real compact: 8
        readonly property real medium: 10
        readonly property real standard: 16
        readonly property real large: 24
    }
    readonly property QtObject timing: QtObject {
        readonly property real brief: 2.0
        readonly property real standard: 3.0
        readonly property real extended: 5.0
        readonly property real contentReveal: 0.35
        readonly property real control: 0.05
        readonly property real hover: 0.1
        readonly property real progress: 0.1
        readonly property real animation: 0.35
    }
    readonly property QtObject keycap: QtObject {
        readonly property color mainSurfaceTop: Qt.rgba(0.22, 0.22, 0.22, 1)
        readonly property color mainSurfaceBottom: Qt.rgba(0.12, 0.12, 0.12, 1)
        readonly property color inactiveSurfaceTop: Qt.rgba(0.18, 0.18, 0.18, 1)
        readonly property color inactiveSurfaceBottom: Qt.rgba(0.10, 0.10, 0.10, 1)
        readonly property color shadowBase: Qt.rgba(0.08, 0.08, 0.08, 1)
        readonly property real strokeOpacity: 0.12
        readonly property real depthOffset: 2
        readonly property real mainSymbolOpacity: 0.85
        readonly property real inactiveSymbolOpacity: 0.35
    }
    // Small controls answer presses over at least this square without growing in layout.
    readonly property real minimumHitTarget: 28
    function hitMargin(size) { return Math.max(minimumHitTarget - size, 0) / 2 }
    // Return or Enter on a button the keyboard went to does what Space does: a checkable one toggles.
    // One focused by a click leaves Return to the view around it, as before.
    function pressFromKeyboard(control, event) {
        if (!control.visualFocus || (event.modifiers !== Qt.NoModifier && event.modifiers !== Qt.KeypadModifier)) {
            event.accepted = false
            return
        }
        if (!control.enabled) return
        if (control.checkable) {
            control.toggle()
            control.toggled()
        }
        control.clicked()
    }
    // Scrolls `flickable` the least that shows all of `item`, one of its contents, with a margin.
    function reveal(flickable, item) {
        if (!flickable || !item) return
        const box = item.mapToItem(flickable.contentItem, 0, 0, item.width, item.height)
        const margin = 12
        const bottom = Math.max(0, flickable.contentHeight - flickable.height)
        if (box.y - margin < flickable.contentY) flickable.contentY = Math.max(0, box.y - margin)
        else if (box.y + box.height + margin > flickable.contentY + flickable.height)
            flickable.contentY = Math.min(bottom, box.y + box.height + margin - flickable.height)
    }
    // Without a compositor's blur the glass is drawn as a plain fill; views may force that look.
    property bool glassIsFlat: false
}
