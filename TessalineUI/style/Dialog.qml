import QtQuick
import QtQuick.Templates as T
import TessalineUI

// A sheet over the window: a rounded card with its title, content and the design's buttons.
T.Dialog {
    id: control
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            implicitHeaderWidth, implicitFooterWidth)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding
                             + (implicitHeaderHeight > 0 ? implicitHeaderHeight + spacing : 0)
                             + (implicitFooterHeight > 0 ? implicitFooterHeight + spacing : 0))
    margins: 16
    padding: 20
    topPadding: title.length > 0 ? 8 : 20
    font.pixelSize: Typography.bodySize
    background: Rectangle {
        radius: 14
        color: Colors.canvas
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
        OuterShadow { anchors.fill: parent; radius: parent.radius; z: -1 }
    }
    header: Text {
        visible: control.title.length > 0
        text: control.title
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        font.pixelSize: Typography.title3Size
        font.weight: Font.DemiBold
        color: Colors.primary
        leftPadding: 20
        rightPadding: 20
        topPadding: 20
    }
    footer: DialogButtonBox {
        visible: count > 0
    }
    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.25) }
    T.Overlay.modeless: Rectangle { color: Qt.rgba(0, 0, 0, 0.08) }
}
