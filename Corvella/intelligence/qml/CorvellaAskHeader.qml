import QtQuick
import QtQuick.Controls as C
import TessalineUI

// The pane's title line: "Ask", what it reads, and "New conversation" while there is one to clear.
Item {
    id: root
    property string subtitle: ""
    property bool canClear: false
    signal clear()
    implicitHeight: Math.max(titles.implicitHeight, 28)

    Column {
        id: titles
        anchors { left: parent.left; right: clearButton.left; rightMargin: 8; verticalCenter: parent.verticalCenter }
        spacing: 2
        Text {
            text: qsTr("Ask")
            textFormat: Text.PlainText
            font.pixelSize: Typography.title2Size
            font.weight: Font.Bold
            color: Colors.primary
            Accessible.role: Accessible.Heading
        }
        Text {
            objectName: "askSubtitle"
            width: parent.width
            text: root.subtitle
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
            maximumLineCount: 1
            elide: Text.ElideRight
        }
    }
    CircleButton {
        id: clearButton
        objectName: "newConversationButton"
        anchors { right: parent.right; verticalCenter: parent.verticalCenter }
        diameter: 28
        surface: "glass"
        rim: 0.1
        symbol: "square.and.pencil"
        enabled: root.canClear
        visible: opacity > 0
        opacity: root.canClear ? 1 : 0
        scale: root.canClear ? 1 : 0.8
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 0.88) } }
        Behavior on scale { FluidAnimation { spring: Motion.make(0.4, 0.88) } }
        hoverEnabled: true
        Accessible.name: qsTr("New conversation")
        C.ToolTip.visible: hovered
        C.ToolTip.text: qsTr("New conversation")
        onClicked: root.clear()
    }
}
