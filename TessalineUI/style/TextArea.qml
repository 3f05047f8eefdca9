import QtQuick
import QtQuick.Templates as T
import TessalineUI

// The design's text area: the field's look over several lines (callers that sit on a surface of
// their own set `background: null`).
T.TextArea {
    id: control
    implicitWidth: Math.max(contentWidth + leftPadding + rightPadding, 120)
    implicitHeight: Math.max(contentHeight + topPadding + bottomPadding, placeholder.implicitHeight + topPadding + bottomPadding)
    padding: 8
    leftPadding: padding + 2
    rightPadding: padding + 2
    font.pixelSize: Typography.bodySize
    color: Colors.primary
    placeholderTextColor: Colors.secondary
    selectionColor: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.35)
    selectedTextColor: Colors.primary

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        text: control.placeholderText
        font: control.font
        color: control.placeholderTextColor
        wrapMode: Text.WordWrap
        textFormat: Text.PlainText
        visible: !control.length && !control.preeditText
    }
    background: Rectangle {
        FocusRing { shown: control.activeFocus && KeyboardNavigation.active; outset: 2 }
        radius: 8
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.05)
        border.width: control.activeFocus ? 1.5 : 1
        border.color: control.activeFocus ? Colors.accent
                                          : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.12)
    }
}
