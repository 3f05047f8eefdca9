import QtQuick
import TessalineUI
import Corvella.Slides

// A key drawn between its neighbours on the keyboard, all standing on one bottom line. A press
// shows as the key sinking: no depth, two points lower. The fragment is as wide as its own key,
// which stays centred and widens for a word; the neighbours run on past its edges.
Item {
    id: fragment
    property string symbol: ""  // a picture on the own key, or
    property string text: ""    // its words ("Alt")
    property var neighbours: [{kind: "edge"}, {kind: "edge"}]
    property bool isProminent: false
    property bool isPressed: false
    readonly property real capSize: 28
    readonly property real gap: 2
    width: ownKey.width
    height: capSize + 2
    Accessible.ignored: true

    component Neighbour: Item {
        id: neighbourKey
        property var neighbour: ({kind: "edge"})
        width: fragment.capSize
        height: fragment.capSize
        // A neighbour keeps the 28-point cap: its word shrinks to fit, so a card's edge never cuts
        // it in the middle of a word.
        TextMetrics {
            id: wordWidth
            font.pixelSize: Typography.caption.size
            font.weight: Font.Medium
            text: neighbourKey.neighbour.text || ""
        }
        Keycap {
            id: cap
            visible: parent.neighbour.kind === "cap"
            width: fragment.capSize
            capHeight: fragment.capSize
            cornerRadius: 6
            symbol: parent.neighbour.symbol || ""
            text: parent.neighbour.text || ""
            glyphFont.pixelSize: text.length > 1
                ? Math.min(Typography.caption.size,
                           Typography.caption.size * (fragment.capSize - 4) / Math.max(1, wordWidth.advanceWidth))
                : Typography.bodySize
            glyphFont.weight: Font.Medium
            isProminent: false
            depth: 2
        }
        Keycap {
            visible: parent.neighbour.kind === "arrows"
            y: fragment.capSize / 2
            width: fragment.capSize
            capHeight: fragment.capSize / 2
            cornerRadius: 4
            symbol: "arrowtriangle.left.fill"
            glyphFont.pixelSize: 8
            glyphFont.weight: Font.Medium
            isProminent: false
            depth: 1
        }
    }

    Neighbour {
        objectName: "leftNeighbour"
        x: -width - fragment.gap
        neighbour: fragment.neighbours[0]
    }
    Keycap {
        id: ownKey
        objectName: "ownKey"
        y: fragment.isPressed ? 2 : 0
        width: Math.max(fragment.capSize, textWidth + 10)
        capHeight: fragment.capSize
        cornerRadius: 6
        symbol: fragment.symbol
        text: fragment.text
        glyphFont.pixelSize: text.length > 1 ? Typography.caption.size : Typography.bodySize
        glyphFont.weight: Font.Medium
        isProminent: fragment.isProminent
        depth: fragment.isPressed ? 0 : 2
    }
    Neighbour {
        objectName: "rightNeighbour"
        x: ownKey.width + fragment.gap
        neighbour: fragment.neighbours[1]
    }
}
