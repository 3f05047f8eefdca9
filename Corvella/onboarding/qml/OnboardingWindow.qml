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
    // The window has no title bar at first launch: dragging its background moves it. The move starts
    // only once the pointer travels while pressed; begun on a bare press, the window manager would
    // keep moving after the release, until the next click.
    Item {
        anchors.fill: parent
        z: -1
        DragHandler {
            objectName: "windowMover"
            target: null
            onActiveChanged: if (active) window.startSystemMove()
        }
    }
}
