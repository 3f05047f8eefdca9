import QtQuick
import QtQuick.Controls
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
        Symbol { name: "square.stack.3d.up"; color: Colors.secondary; size: 13 }
        Text {
            Layout.fillWidth: true
            text: qsTr("Suggested: %1").arg(root.spaceName)
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.subheadlineSize
            color: Colors.primary
        }
        Button { text: qsTr("Move"); onClicked: root.resolve(true) }
        Button { text: qsTr("Not now"); flat: true; onClicked: root.resolve(false) }
    }
}
