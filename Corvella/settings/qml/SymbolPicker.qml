import QtQuick
import QtQuick.Controls
import TessalineUI

// The tile symbols in a seven-column grid, and going back to the first letter.
Column {
    id: picker
    property var symbols: []
    property string selection: ""
    signal picked(string symbol)
    padding: 8
    spacing: 6
    Grid {
        columns: 7
        spacing: 6
        Repeater {
            model: picker.symbols
            AbstractButton {
                FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
                required property string modelData
                readonly property bool isSelected: modelData === picker.selection
                width: 30
                height: 30
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Accessible.checked: isSelected
                background: Rectangle { radius: 6; color: parent.isSelected ? Colors.accent : "transparent" }
                contentItem: Item {
                    Symbol {
                        anchors.centerIn: parent
                        name: modelData
                        size: 14
                        color: isSelected ? "white" : Colors.primary
                    }
                }
                onClicked: picker.picked(modelData)
            }
        }
    }
    Rectangle { width: 7 * 30 + 6 * 6; height: 1; color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1) }
    AbstractButton {
        FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("Use the first letter instead")
        contentItem: Text {
            text: qsTr("Use the first letter instead")
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
        onClicked: picker.picked("")
    }
}
