import QtQuick
import TessalineUI
import QtQuick.Layouts

// A bold section title with an optional count and trailing content.
RowLayout {
    id: root
    property string title: ""
    property int count: -1
    default property alias trailing: trailingHolder.data
    spacing: 8
    Accessible.role: Accessible.Heading
    Accessible.name: count >= 1 ? title + " " + count : title
    Text {
        text: root.title
        textFormat: Text.PlainText
        font.pixelSize: Typography.title3Size
        font.weight: Font.Bold
        color: Colors.primary
        Layout.alignment: Qt.AlignBaseline
    }
    Text {
        visible: root.count >= 1
        text: Number(root.count).toLocaleString(Qt.locale(), "f", 0)
        textFormat: Text.PlainText
        font.pixelSize: Typography.subheadlineSize
        font.weight: Font.Medium
        color: Colors.secondary
        Layout.alignment: Qt.AlignBaseline
    }
    Item { Layout.fillWidth: true }
    Row { id: trailingHolder }
}
