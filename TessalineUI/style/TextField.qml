import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The design's one-line field: a rounded quiet fill with a hairline edge that turns to the accent
// while the field has the keyboard.
T.TextField {
    id: control
    implicitWidth: Math.max(120, placeholder.implicitWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(30, contentHeight + topPadding + bottomPadding)
    padding: 6
    leftPadding: padding + 4
    rightPadding: padding + 4
    font.pixelSize: Typography.bodySize
    color: Colors.primary
    placeholderTextColor: Colors.secondary
    selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.35)
    selectedTextColor: Colors.primary
    verticalAlignment: TextInput.AlignVCenter

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        verticalAlignment: control.verticalAlignment
        elide: Text.ElideRight
        textFormat: Text.PlainText
        visible: !control.length && !control.preeditText
    }
    background: Rectangle {
        FocusRing { shown: control.activeFocus && KeyboardNavigation.active; outset: 2 }
        radius: 8
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, control.enabled ? 0.05 : 0.02)
        border.width: control.activeFocus ? 1.5 : 1
        border.color: control.activeFocus ? Colors.accent
                                          : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
    }
}
