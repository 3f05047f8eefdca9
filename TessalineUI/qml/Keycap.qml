import QtQuick
import TessalineUI

// One keyboard key: a shadow slab under a graded cap with a lit upper rim and a glyph.
Item {
    id: root
    property string symbol: ""  // a symbol name, or
    property string text: ""    // a literal text shown verbatim; both empty: blank
    property real capHeight: width
    property real cornerRadius: 6
    property font glyphFont
    property bool isProminent: true
    property real depth: Design.keycap.depthOffset
    // The width the text needs, so a cap with a word on it ("Super") can be made wide enough.
    readonly property real textWidth: label.visible ? label.implicitWidth : 0
    implicitWidth: 28
    implicitHeight: capHeight
    opacity: isProminent ? 1 : 0.5

    Rectangle {
        width: root.width
        height: root.capHeight
        y: root.depth
        radius: root.cornerRadius
        color: Design.keycap.shadowBase
    }
    Rectangle {
        width: root.width
        height: root.capHeight
        radius: root.cornerRadius
        gradient: Gradient {
            GradientStop { position: 0; color: root.isProminent ? Design.keycap.mainSurfaceTop : Design.keycap.inactiveSurfaceTop }
            GradientStop { position: 1; color: root.isProminent ? Design.keycap.mainSurfaceBottom : Design.keycap.inactiveSurfaceBottom }
        }
        // The rim catches light on its upper half only.
        Item {
            width: parent.width
            height: parent.height / 2
            clip: true
            Rectangle {
                width: parent.width
                height: root.capHeight
                radius: root.cornerRadius
                color: "transparent"
                border.width: 0.5
                border.color: Qt.rgba(1, 1, 1, Design.keycap.strokeOpacity)
            }
        }
        readonly property real glyphOpacity: root.isProminent ? Design.keycap.mainSymbolOpacity : Design.keycap.inactiveSymbolOpacity
        Symbol {
            anchors.centerIn: parent
            visible: root.symbol.length > 0
            name: root.symbol
            size: root.glyphFont.pixelSize > 0 ? root.glyphFont.pixelSize : 12
            color: Qt.rgba(1, 1, 1, parent.glyphOpacity)
        }
        Text {
            id: label
            anchors.centerIn: parent
            visible: root.symbol.length === 0 && root.text.length > 0
            text: root.text
            font: root.glyphFont
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, parent.glyphOpacity)
        }
    }
}
