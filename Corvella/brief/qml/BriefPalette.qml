pragma Singleton
import QtQuick

// The eight colours of the brief's views; fixed, whatever the system appearance.
QtObject {
    readonly property color blue: Qt.rgba(76 / 255, 155 / 255, 238 / 255, 1)
    readonly property color sand: Qt.rgba(223 / 255, 218 / 255, 174 / 255, 1)
    readonly property color green: Qt.rgba(71 / 255, 170 / 255, 98 / 255, 1)
    readonly property color white: "white"
    readonly property color white85: Qt.rgba(1, 1, 1, 0.85)
    readonly property color white55: Qt.rgba(1, 1, 1, 0.55)
    readonly property color white34: Qt.rgba(1, 1, 1, 0.34)
    readonly property color white10: Qt.rgba(1, 1, 1, 0.10)
}
