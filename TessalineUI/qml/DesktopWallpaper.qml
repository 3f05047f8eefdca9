import QtQuick
import TessalineUI

// A picture of a desktop for previews; a dark blue field when the picture is missing.
Rectangle {
    color: Qt.rgba(27 / 255, 34 / 255, 64 / 255, 1)
    clip: true
    Image {
        anchors.fill: parent
        source: "desktop-wallpaper.svg"
        fillMode: Image.PreserveAspectCrop
        visible: status === Image.Ready
    }
}
