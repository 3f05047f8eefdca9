import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Slides

// A picture of the row where the user turns Corvella on: the switch flips by itself, and cannot
// be clicked.
Rectangle {
    id: demo
    width: 280
    height: 26 + 2 * 12
    radius: 12
    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
    border.width: 1
    border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
    Accessible.ignored: true

    ToggleDemoTimeline {
        id: timeline
        Component.onCompleted: start()
    }
    Component.onDestruction: timeline.stop()

    Image {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 26
        height: 26
        source: "qrc:/Resources/CorvellaMark.svg"
        sourceSize: Qt.size(52, 52)
        fillMode: Image.PreserveAspectFit
    }
    Text {
        x: 16 + 26 + 10
        anchors.verticalCenter: parent.verticalCenter
        text: "Corvella"
        textFormat: Text.PlainText
        font.pixelSize: Typography.bodySize
        color: Colors.primary
    }
    Rectangle {
        objectName: "demoSwitch"
        readonly property bool isOn: timeline.isOn
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: 38
        height: 22
        radius: height / 2
        color: isOn ? Colors.accent : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.2)
        Behavior on color { FluidColorAnimation { spring: Motion.snappyTracking } }
        Rectangle {
            y: 2
            x: parent.isOn ? parent.width - width - 2 : 2
            width: 18
            height: 18
            radius: 9
            color: "white"
            Behavior on x { FluidAnimation { spring: Motion.snappyTracking } }
        }
    }
}
