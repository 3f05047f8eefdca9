import QtQuick
import TessalineUI

// Ease in and out over 0.2 s.
NumberAnimation {
    duration: Motion.quickEaseDuration
    easing.type: Easing.InOutQuad
}
