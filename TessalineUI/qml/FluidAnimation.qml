import QtQuick
import TessalineUI

// A number animation that moves like the given spring (instant under reduced motion).
NumberAnimation {
    property var spring: Motion.gentleSpring
    duration: spring.duration
    easing: spring.easing
}
