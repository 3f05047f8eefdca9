import QtQuick
import TessalineUI

// Shows its content rising 6 points into place while fading in; without motion it only fades.
// Removal is always a plain fade. (The platform's 5-point blur has no counterpart in Qt Quick 6.4.)
Item {
    id: root
    property bool revealed: true
    property bool motion: !Motion.prefersReducedMotion
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    Item {
        id: holder
        width: root.width
        height: root.height
        opacity: root.revealed ? 1 : 0
        y: root.revealed || !root.motion ? 0 : 6
        Behavior on opacity {
            enabled: !Motion.prefersReducedMotion
            SequentialAnimation {
                PauseAnimation { duration: root.revealed ? 80 : 0 }
                FluidAnimation { spring: root.revealed ? Motion.gentleSpring : Motion.snappyTracking }
            }
        }
        Behavior on y {
            SequentialAnimation {
                PauseAnimation { duration: root.revealed && !Motion.prefersReducedMotion ? 80 : 0 }
                FluidAnimation { spring: Motion.gentleSpring }
            }
        }
    }
}
