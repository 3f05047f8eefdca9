import QtQuick
import TessalineUI
import Corvella.Tasks

// The ten Space colours as round swatches; tapping the chosen one clears it, another one replaces it.
Flow {
    id: root
    property string selected: ""
    property real diameter: 24
    property var palette: []
    signal picked(string color)
    spacing: diameter / 3
    Repeater {
        model: root.palette
        delegate: Rectangle {
            required property var modelData
            objectName: "swatch-" + modelData.ramp
            width: root.diameter
            height: root.diameter
            radius: width / 2
            color: modelData.hex
            border.width: root.selected === modelData.hex ? 2 : 1
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b,
                                  root.selected === modelData.hex ? 1 : 0.15)
            Accessible.role: Accessible.Button
            Accessible.name: modelData.ramp
            Accessible.selected: root.selected === modelData.hex
            TapHandler { onTapped: root.picked(root.selected === modelData.hex ? "" : modelData.hex) }
        }
    }
}
