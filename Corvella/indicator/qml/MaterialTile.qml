import QtQuick
import TessalineUI
import Corvella.Indicator

// The preview card of the indicator's appearance settings: a desktop with a miniature indicator.
// Desktop screens have no camera housing, so every placement shows the centred miniature.
Item {
    id: root
    property string material: "black"
    property string placement: "caret"
    clip: true
    DesktopWallpaper { anchors.fill: parent; radius: 0.16 * root.height }
    IndicatorMiniature {
        anchors.centerIn: parent
        material: root.material
        miniatureWidth: root.width * 0.58
    }
    ImageOutline { anchors.fill: parent; radius: 0.16 * root.height }
}
