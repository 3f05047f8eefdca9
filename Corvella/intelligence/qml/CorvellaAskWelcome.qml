import QtQuick
import TessalineUI

// The greeting of an empty conversation with its three suggested questions.
Column {
    id: root
    property string title: ""
    property string text: ""
    property var suggestions: []
    signal pick(string question)
    spacing: 16

    Text {
        width: parent.width
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Typography.title3Size
        font.weight: Font.DemiBold
        color: Colors.primary
    }
    Text {
        width: parent.width
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: Typography.bodySize
        color: Colors.secondary
    }
    Column {
        width: parent.width
        spacing: 8
        Repeater {
            model: root.suggestions
            delegate: PressButton {
                id: row
                required property var modelData
                objectName: "suggestion" + modelData.id
                width: parent.width
                visibleSize: 28
                implicitHeight: label.implicitHeight + 16
                Accessible.name: modelData.question
                background: Rectangle {
                    radius: 10
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, row.hovered ? 0.09 : 0.05)
                    border.width: 1
                    border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
                }
                hoverEnabled: true
                contentItem: Item {
                    implicitHeight: label.implicitHeight + 16
                    Item {
                        id: icon
                        x: 10
                        width: 24
                        height: label.implicitHeight + 16
                        Symbol {
                            anchors.centerIn: parent
                            name: row.modelData.symbol
                            size: 15
                            color: Colors.accent
                        }
                    }
                    Text {
                        id: label
                        anchors { left: icon.right; leftMargin: 6; right: parent.right; rightMargin: 10 }
                        y: 8
                        text: row.modelData.question
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: Typography.bodySize
                        color: Colors.primary
                    }
                }
                onClicked: root.pick(modelData.question)
            }
        }
    }
}
