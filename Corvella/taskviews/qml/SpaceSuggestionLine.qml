import QtQuick
import QtQuick.Layouts
import TessalineUI

// "Suggested: <Space>" with Move and Not now; the owner settles the answer.
Card {
    id: root
    property string spaceName: ""
    signal resolve(bool accepted)
    inset: 12
    RowLayout {
        width: parent.width
        spacing: 12
        Symbol {
            name: "square.stack.3d.up"
            color: Colors.secondary
            size: 13
            Accessible.ignored: true
        }
        Text {
            Layout.fillWidth: true
            text: qsTr("Suggested: %1").arg(root.spaceName)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.subheadlineSize
            color: Colors.primary
        }
        CorvellaButtonShape {
            objectName: "moveToSpace"
            text: qsTr("Move")
            Accessible.name: text
            onClicked: root.resolve(true)
        }
        PressButton {
            objectName: "notNow"
            visibleSize: 28
            implicitWidth: Math.max(28, notNowText.implicitWidth)
            implicitHeight: 28
            Accessible.name: notNowText.text
            contentItem: Text {
                id: notNowText
                text: qsTr("Not now")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                font.pixelSize: Typography.bodySize
                color: Colors.secondary
            }
            onClicked: root.resolve(false)
        }
    }
}
