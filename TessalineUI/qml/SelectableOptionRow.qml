import QtQuick
import TessalineUI

// Cards for a few choices, each with an icon and a one-line title (shrinking to 80 % to fit).
// `options`: objects with `id` (the stored raw value), `title` and `symbolName`.
SelectionCardRow {
    id: row
    property alias selection: row.selectedID
    cardHeight: 52
    cornerRadius: 10
    delegate: Column {
        spacing: 4
        width: row.cardWidth - 8
        x: 4
        topPadding: (52 - implicitHeight) / 2
        Symbol {
            anchors.horizontalCenter: parent.horizontalCenter
            name: item.symbolName
            size: Typography.title3Size
            color: isSelected ? row.accentColor : Colors.secondary
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: item.title
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: Typography.caption.size * 0.8
            elide: Text.ElideRight
            maximumLineCount: 1
            color: isSelected ? Colors.primary : Colors.secondary
        }
    }
}
