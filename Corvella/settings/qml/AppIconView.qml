import QtQuick
import TessalineUI
import Corvella.Settings

// An application's icon at `size`, or a dashed placeholder when it has none (or is not installed).
Item {
    id: view
    property string bundleIdentifier: ""
    property real size: 18
    implicitWidth: size
    implicitHeight: size
    Image {
        id: picture
        anchors.fill: parent
        source: view.bundleIdentifier.length > 0 ? "image://app-icon/" + encodeURIComponent(view.bundleIdentifier) : ""
        sourceSize: Qt.size(Math.ceil(view.size * Screen.devicePixelRatio), Math.ceil(view.size * Screen.devicePixelRatio))
        fillMode: Image.PreserveAspectFit
        smooth: true
        cache: false
    }
    Symbol {
        anchors.centerIn: parent
        visible: picture.status !== Image.Ready
        name: "app.dashed"
        size: view.size * 0.9
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
    }
}
