import QtQuick
import TessalineUI
import QtQuick.Layouts

// A task with its tick; ticking off shows at once and reports after 0.45 s, reopening at once. The
// delayed tick is held by the owner (`onTickOff` starts it, `pendingTick` shows it), so that it lands
// even when the row goes away meanwhile; without one a tick reports at once.
RowLayout {
    id: root
    property string title: ""
    property string subtitle: ""
    property bool isDone: false
    property var onToggle: null
    property var onTickOff: null
    property bool pendingTick: false
    default property alias accessory: accessoryHolder.data
    spacing: 8

    function tick() {
        if (isDone) { if (onToggle) onToggle(); return }
        if (pendingTick) return
        if (onTickOff) onTickOff()
        else if (onToggle) onToggle()
    }
    Tick {
        isOn: root.isDone || root.pendingTick
        Layout.leftMargin: -8
        Accessible.name: root.isDone ? qsTr("Reopen %1").arg(root.title) : qsTr("Tick off %1").arg(root.title)
        onClicked: root.tick()
    }
    Column {
        Layout.fillWidth: true
        Layout.topMargin: 8
        Layout.bottomMargin: 8
        spacing: 2
        Text {
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.bodySize
            font.strikeout: root.isDone || root.pendingTick
            color: root.isDone || root.pendingTick ? Colors.secondary : Colors.primary
        }
        Text {
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            font.pixelSize: Typography.subheadlineSize
            color: Colors.secondary
        }
    }
    Row { id: accessoryHolder }
}
