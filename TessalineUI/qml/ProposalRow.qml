import QtQuick
import TessalineUI
import QtQuick.Layouts

// A proposed item the user keeps or leaves out; toggles at once, strikes nothing through.
RowLayout {
    id: root
    property string title: ""
    property string subtitle: ""
    property bool isOn: true
    property var onToggle: null
    default property alias accessory: accessoryHolder.data
    spacing: 8
    Tick {
        isOn: root.isOn
        Layout.leftMargin: -8
        Accessible.name: root.title
        Accessible.description: root.isOn ? qsTr("Will be added") : qsTr("Left out")
        onClicked: if (root.onToggle) root.onToggle()
    }
    PressButton {
        Layout.fillWidth: true
        Accessible.ignored: true
        implicitHeight: texts.implicitHeight + 16
        contentItem: Column {
            id: texts
            topPadding: 8
            spacing: 2
            Text {
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                font.pixelSize: Typography.bodySize
                color: root.isOn ? Colors.primary : Colors.secondary
            }
            Text {
                visible: root.subtitle.length > 0
                text: root.subtitle
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                color: Colors.secondary
            }
        }
        onClicked: if (root.onToggle) root.onToggle()
    }
    Row { id: accessoryHolder }
}
