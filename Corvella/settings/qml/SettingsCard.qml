import QtQuick
import TessalineUI

// A rounded, filled, outlined surface; its rows stack without gaps. A footer note ends the card.
Item {
    id: card
    default property alias content: column.data
    property string footer: ""
    // False: the rows alone, without fill or outline (a bare group).
    property bool decorated: true
    readonly property color fill: Colors.isDark ? Qt.rgba(0.16, 0.16, 0.16, 1) : Qt.rgba(0.97, 0.97, 0.97, 1)
    width: parent ? parent.width : implicitWidth
    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + (note.visible ? note.implicitHeight : 0)

    Rectangle {
        visible: card.decorated
        anchors.fill: parent
        radius: 10
        color: card.fill
    }
    Column {
        id: column
        width: parent.width
        spacing: 0
    }
    SettingsNote {
        id: note
        y: column.height
        visible: card.footer.length > 0
        SettingsInfoText { text: card.footer }
    }
    // What rows draw up to the edge is cut to the rounded corners: each corner outside the arc is
    // painted in the window's colour, which is what lies behind every card.
    Repeater {
        model: card.decorated ? 4 : 0
        Canvas {
            required property int index
            readonly property bool isRight: index === 1 || index === 2
            readonly property bool isBottom: index >= 2
            readonly property color behind: Colors.windowBackground
            x: isRight ? card.width - width : 0
            y: isBottom ? card.height - height : 0
            width: 10
            height: 10
            enabled: false
            onBehindChanged: requestPaint()
            onPaint: {
                const ctx = getContext("2d")
                ctx.reset()
                const cx = isRight ? 0 : 10, cy = isBottom ? 0 : 10
                ctx.fillStyle = behind
                ctx.beginPath()
                ctx.moveTo(isRight ? 10 : 0, isBottom ? 10 : 0)
                ctx.lineTo(isRight ? 10 : 0, cy)
                ctx.arc(cx, cy, 10, isRight ? 0 : Math.PI, isBottom ? Math.PI / 2 : -Math.PI / 2, isRight !== isBottom)
                ctx.lineTo(isRight ? 10 : 0, isBottom ? 10 : 0)
                ctx.closePath()
                ctx.fill()
            }
        }
    }
    Rectangle {
        visible: card.decorated
        anchors.fill: parent
        radius: 10
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
}
