import QtQuick
import TessalineUI

// A hint naming an action and the keys that trigger it.
Row {
    id: root
    property string title: ""
    property var keys: []
    property bool emphasised: false
    spacing: 4
    Text {
        anchors.verticalCenter: parent.verticalCenter
        rightPadding: 2
        text: qsTr(root.title)
        textFormat: Text.PlainText
        font.pixelSize: Typography.calloutSize
        font.weight: root.emphasised ? Font.DemiBold : Font.Normal
        color: root.emphasised ? Colors.primary : Colors.secondary
    }
    Repeater {
        model: root.keys
        OverlayKeyCap { required property string modelData; symbol: modelData; anchors.verticalCenter: parent.verticalCenter }
    }
}
