import QtQuick
import TessalineUI
import Corvella.Indicator
import Corvella.Settings

// A small illustrated screen with the indicator where the placement would put it on that kind of display.
Item {
    id: desktop
    property string placement: "caret"
    property string material: "black"
    property string displayKind: "builtIn"
    // Fitted at 16:10 into the space given.
    readonly property real desktopWidth: Math.min(width, height * 1.6)
    MiniDesktopLayout {
        id: layout
        placement: desktop.placement
        display: desktop.displayKind
        desktopWidth: desktop.desktopWidth
    }
    Accessible.role: Accessible.Graphic
    Accessible.ignored: true
    Item {
        id: screen
        anchors.centerIn: parent
        width: desktop.desktopWidth
        height: layout.desktopHeight
        DesktopWallpaper { anchors.fill: parent; radius: layout.cornerRadius }
        // Menu bar: square below, following the screen's corners above.
        Item {
            width: parent.width
            height: layout.menuBarHeight
            clip: true
            readonly property real x_: height * 0.34
            Rectangle {
                width: parent.width
                height: parent.height + layout.cornerRadius
                radius: layout.cornerRadius
                color: Qt.rgba(0, 0, 0, 0.28)
            }
            Rectangle { x: parent.height / 2; anchors.verticalCenter: parent.verticalCenter; width: parent.x_ * 2.2; height: parent.x_; radius: height / 2; color: Qt.rgba(1, 1, 1, 0.7) }
            Row {
                anchors.right: parent.right
                anchors.rightMargin: parent.height / 2
                anchors.verticalCenter: parent.verticalCenter
                spacing: parent.x_ * 0.9
                Repeater { model: 3; Rectangle { width: layout.menuBarHeight * 0.34; height: width; radius: width / 2; color: Qt.rgba(1, 1, 1, 0.55) } }
                Rectangle { width: layout.menuBarHeight * 0.34 * 2.6; height: layout.menuBarHeight * 0.34; radius: height / 2; color: Qt.rgba(1, 1, 1, 0.7) }
            }
        }
        Item {
            anchors.fill: parent
            // The window with three lines of text and the caret after the last.
            Rectangle {
                x: layout.window.x
                y: layout.window.y
                width: layout.window.width
                height: layout.window.height
                radius: height * 0.1
                color: Colors.isDark ? Qt.rgba(0.17, 0.17, 0.17, 1) : "white"
                Row {
                    x: parent.width * 0.06
                    y: parent.height * 0.2 * 0.36
                    spacing: parent.width * 0.022
                    Repeater {
                        model: 3
                        Rectangle {
                            width: layout.window.height * 0.2 * 0.28
                            height: width
                            radius: width / 2
                            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.22)
                        }
                    }
                }
                Repeater {
                    model: [0.7, 0.82, 0.34]
                    Rectangle {
                        required property real modelData
                        required property int index
                        x: parent.width * 0.09
                        y: parent.height * 0.34 + index * 2.8 * layout.lineHeight - height / 2
                        width: parent.width * modelData
                        height: layout.lineHeight
                        radius: height / 2
                        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.24)
                    }
                }
            }
            Rectangle {
                x: layout.caret.x
                y: layout.caret.y
                width: layout.caret.width
                height: layout.caret.height
                radius: width / 2
                color: Colors.accent
            }
        }
        ImageOutline { anchors.fill: parent; radius: layout.cornerRadius }
        IndicatorMiniature {
            id: miniature
            material: desktop.material
            miniatureWidth: layout.miniatureWidth
            housing: layout.housing
            x: layout.miniatureCentre.x - width / 2
            y: layout.miniatureCentre.y - height / 2
        }
    }
}
