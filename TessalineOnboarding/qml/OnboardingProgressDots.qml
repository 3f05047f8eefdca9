import QtQuick
import TessalineUI

// Where the user is in the flow: the current step is a wide capsule.
Row {
    id: root
    property int count: 0
    property int current: 0
    spacing: OnboardingDesign.progressDotSpacing
    Accessible.role: Accessible.Indicator
    Accessible.name: qsTr("Step %1 of %2").arg(current + 1).arg(count)
    Repeater {
        model: root.count
        Rectangle {
            required property int index
            readonly property bool isCurrent: index === root.current
            width: isCurrent ? 18 : OnboardingDesign.progressDotSize
            height: OnboardingDesign.progressDotSize
            radius: height / 2
            color: isCurrent ? OnboardingDesign.palette.primary
                             : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
            Accessible.ignored: true
            Behavior on width { FluidAnimation { spring: Motion.gentleSpring } }
        }
    }
}
