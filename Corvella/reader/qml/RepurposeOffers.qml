import QtQuick
import TessalineUI

// A row for every kind of piece not written yet; the one being written says so and turns.
Column {
    id: root
    property string heading: ""
    // [{target, title, detail, symbol}]
    property var targets: []
    // The kind being written, or "".
    property string writingTarget: ""
    property bool isWorking: false
    signal write(string target)
    visible: targets.length > 0
    spacing: 12

    Text { text: root.heading; textFormat: Text.PlainText; font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.secondary }
    Repeater {
        model: root.targets
        PressButton {
            id: row
            required property var modelData
            readonly property bool drafting: root.writingTarget === modelData.target
            objectName: "offer-" + modelData.target
            width: root.width
            enabled: !root.isWorking
            opacity: root.writingTarget.length > 0 && !drafting ? 0.5 : 1
            Accessible.name: modelData.title
            background: Rectangle { radius: 12; color: Colors.cardSurface; border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08) }
            contentItem: Item {
                implicitHeight: texts.implicitHeight + 32
                Symbol {
                    objectName: "creationSymbol"
                    x: 16
                    width: 28
                    anchors.verticalCenter: parent.verticalCenter
                    name: row.modelData.symbol
                    size: Typography.title3Size
                    color: Colors.accent
                }
                Column {
                    id: texts
                    x: 16 + 28 + 12
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - x - 40
                    spacing: 2
                    Text { text: row.modelData.title; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Colors.primary }
                    Text {
                        width: parent.width
                        text: row.drafting ? qsTr("Drafting %1…").arg(row.modelData.title.toLowerCase()) : row.modelData.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        font.pixelSize: 12
                        color: Colors.secondary
                    }
                }
                ActivitySpinner { objectName: "drafting"; visible: row.drafting; running: visible; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } }
                Symbol { visible: !row.drafting; name: "chevron.right"; size: 12; color: Colors.secondary; anchors { right: parent.right; rightMargin: 16; verticalCenter: parent.verticalCenter } }
            }
            onClicked: root.write(modelData.target)
        }
    }
}
