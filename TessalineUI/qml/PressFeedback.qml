import QtQuick
import TessalineUI

// What a held plain button shows: a fade to 0.75 off glass, a slight darkening on glass; never a
// change of size. Put it over (or around) the content and bind `pressed`.
Item {
    id: root
    property bool pressed: false
    property bool onGlass: false
    property Item target: parent
    readonly property real pressOpacity: pressed && !onGlass ? 0.75 : 1
    readonly property real darkening: pressed && onGlass ? 0.08 : 0
    anchors.fill: parent
    Binding { target: root.target; property: "opacity"; value: root.pressOpacity; when: root.target !== null }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: "black"
        opacity: root.darkening
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.15, 0.8) } }
    }
}
