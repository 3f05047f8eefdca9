import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A floating card on the canvas colour, kept inside the window.
T.Popup {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    margins: 8
    padding: 12
    background: Rectangle {
        radius: 12
        color: Colors.canvas
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
        OuterShadow { anchors.fill: parent; radius: parent.radius; z: -1 }
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    T.Overlay.modeless: Rectangle { color: Qt.rgba(0, 0, 0, 0.08) }
}
