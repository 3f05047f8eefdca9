import QtQuick
import TessalineUI
import Corvella.Brief

// One answered point: its text, cross-fading to the words that answered it under the pointer, and the
// time it was covered.
Item {
    id: root
    property string text
    property string quote
    property string time
    readonly property bool expanded: area.containsMouse && quote.length > 0
    width: parent ? parent.width : 308
    implicitHeight: Math.max(pointText.implicitHeight, quoteText.implicitHeight, timeText.implicitHeight)

    Text {
        id: pointText
        anchors.left: parent.left
        anchors.right: timeText.left
        anchors.rightMargin: 8
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 12
        color: BriefPalette.white55
        opacity: root.expanded ? 0 : 1
        Behavior on opacity { enabled: !Motion.prefersReducedMotion; NumberAnimation { duration: 150 } }
    }
    Text {
        id: quoteText
        anchors.left: parent.left
        anchors.right: timeText.left
        anchors.rightMargin: 8
        text: "\u201C" + root.quote + "\u201D"
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.pixelSize: 12
        font.italic: true
        color: BriefPalette.white55
        opacity: root.expanded ? 1 : 0
        Behavior on opacity { enabled: !Motion.prefersReducedMotion; NumberAnimation { duration: 150 } }
    }
    Text {
        id: timeText
        anchors.right: parent.right
        text: root.time
        font.pixelSize: 11
        color: BriefPalette.white34
    }
    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.NoButton
    }
}
