import QtQuick
import TessalineUI
import Corvella.Brief

// Three blue dots lit one after another every 0.32 seconds; all at 0.6 under reduced motion.
Row {
    id: root
    spacing: 2
    property int phase: 0
    readonly property bool still: Motion.prefersReducedMotion
    Repeater {
        model: 3
        Rectangle {
            required property int index
            width: 4
            height: 4
            radius: 2
            color: BriefPalette.blue
            opacity: root.still ? 0.6 : (index === root.phase ? 1 : 0.28)
            Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        }
    }
    Timer {
        interval: 320
        repeat: true
        running: root.visible
        onTriggered: root.phase = (root.phase + 1) % 3
    }
}
