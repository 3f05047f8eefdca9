import QtQuick
import TessalineUI
import Corvella.Slides

// A key drawn between its neighbours on the keyboard, all standing on one bottom line. A press
// shows as the key sinking: no depth, two points lower.
Item {
    id: fragment
    property string symbol: ""
    property var neighbours: [{kind: "edge"}, {kind: "edge"}]
    property bool isProminent: false
    property bool isPressed: false
    readonly property real capSize: 28
    width: 3 * capSize + 2 * 2
    height: capSize + 2
    Accessible.ignored: true

    component Neighbour: Item {
        property var neighbour: ({kind: "edge"})
        width: fragment.capSize
        height: fragment.capSize
        Keycap {
            visible: parent.neighbour.kind === "cap"
            width: fragment.capSize
            capHeight: fragment.capSize
            cornerRadius: 6
            symbol: parent.neighbour.symbol || ""
            text: parent.neighbour.text || ""
            glyphFont.pixelSize: Typography.bodySize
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
        neighbour: fragment.neighbours[0]
    }
    Keycap {
        objectName: "ownKey"
        x: fragment.capSize + 2
        y: fragment.isPressed ? 2 : 0
        width: fragment.capSize
        capHeight: fragment.capSize
        cornerRadius: 6
        symbol: fragment.symbol
        glyphFont.pixelSize: Typography.bodySize
        glyphFont.weight: Font.Medium
        isProminent: fragment.isProminent
        depth: fragment.isPressed ? 0 : 2
    }
    Neighbour {
        objectName: "rightNeighbour"
        x: 2 * (fragment.capSize + 2)
        neighbour: fragment.neighbours[1]
    }
}
