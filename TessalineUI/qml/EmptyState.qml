import QtQuick
import TessalineUI

// What a view shows when it has nothing: a large symbol, a title, a message and an optional action.
Column {
    id: root
    property string systemImage: ""
    property string title: ""
    property string message: ""
    property string actionTitle: ""
    property var action: null
    spacing: 8
    Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: root.systemImage; size: 40; color: Colors.secondary }
    Text {
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Typography.title2Size
        font.weight: Font.Bold
        color: Colors.primary
    }
    Text {
        visible: root.message.length > 0
        width: Math.min(implicitWidth, 360)
        anchors.horizontalCenter: parent.horizontalCenter
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.WordWrap
        text: root.message
        textFormat: Text.PlainText
        font.pixelSize: Typography.bodySize
        color: Colors.secondary
    }
    GlassButton {
        visible: root.actionTitle.length > 0 && root.action !== null
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.actionTitle
        color: Qt.rgba(0.5, 0.5, 0.5, 0.35)
        onClicked: root.action()
    }
}
