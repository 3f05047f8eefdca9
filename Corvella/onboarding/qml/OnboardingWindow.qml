import QtQuick
import QtQuick.Window
import TessalineOnboarding

Window {
    id: window
    property alias flow: container.flow
    objectName: "corvella-onboarding"
    width: OnboardingDesign.windowWidth
    height: OnboardingDesign.windowHeight
    title: ""
    color: "black"
    OnboardingContainer {
        id: container
        anchors.fill: parent
    }
    // The window has no title bar at first launch: its background moves it.
    MouseArea {
        anchors.fill: parent
        z: -1
        onPressed: window.startSystemMove()
    }
}
