import QtQuick
import TessalineUI

ColorAnimation {
    property var spring: Motion.gentleSpring
    duration: spring.duration
    easing: spring.easing
}
