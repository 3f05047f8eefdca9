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
    // The window has no title bar at first launch: dragging its background moves it. On X11 the
    // window follows the pointer itself: a move handed to the window manager can go on after the
    // release, until the next click. Elsewhere the compositor moves it.
    Item {
        anchors.fill: parent
        z: -1
        DragHandler {
            id: mover
            objectName: "windowMover"
            target: null
            readonly property bool movesItself: Qt.platform.pluginName !== "wayland"
            property point grabbedAt
            onActiveChanged: {
                if (!active) return
                if (movesItself) grabbedAt = centroid.scenePressPosition
                else window.startSystemMove()
            }
            onCentroidChanged: {
                if (!active || !movesItself) return
                window.x += Math.round(centroid.scenePosition.x - grabbedAt.x)
                window.y += Math.round(centroid.scenePosition.y - grabbedAt.y)
            }
        }
    }
}
