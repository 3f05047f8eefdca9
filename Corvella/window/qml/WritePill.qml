import QtQuick
import TessalineUI

// The wide writing control of the record bar.
PressButton {
    id: pill
    property bool isCompact: false
    property var draftPreview: undefined
    readonly property bool hasDraft: draftPreview !== undefined && draftPreview !== null
    onGlass: true
    implicitHeight: 46
    implicitWidth: isCompact ? 46 : 200
    Accessible.name: hasDraft ? qsTr("Continue your note") : qsTr("Write a note")
    background: GlassSurface { radius: 23 }
    contentItem: Item {
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: pill.isCompact ? (parent.width - width) / 2 : 16
            spacing: 12
            Symbol { name: "square.and.pencil"; size: 16; color: Colors.primary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                visible: !pill.isCompact
                anchors.verticalCenter: parent.verticalCenter
                width: pill.width - 64
                text: pill.hasDraft ? pill.draftPreview : qsTr("Write a note")
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: 13
                color: pill.hasDraft ? Colors.primary : Colors.secondary
            }
        }
    }
}
