import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Tasks

// Files one note in a Space or in none; only its label shows: the note's Space, or "No Space".
PressButton {
    id: root
    property alias noteID: menuModel.noteID
    property alias library: menuModel.library
    property alias model: menuModel
    SpaceMenuModel { id: menuModel }

    objectName: "spaceMenu"
    implicitWidth: Math.min(240, label.implicitWidth)
    implicitHeight: label.implicitHeight
    Accessible.name: menuModel.inSpace ? menuModel.spaceName : qsTr("No Space")
    ToolTip.visible: hover.hovered
    ToolTip.text: qsTr("File this note in a Space")
    HoverHandler { id: hover }

    contentItem: Item {
        id: label
        implicitWidth: menuModel.inSpace ? spaceLabel.implicitWidth : noSpace.implicitWidth
        implicitHeight: Math.max(spaceLabel.implicitHeight, noSpace.implicitHeight)
        clip: true
        SpaceLabel {
            id: spaceLabel
            objectName: "spaceLabel"
            visible: menuModel.inSpace
            name: menuModel.spaceName
            color: menuModel.spaceColor
        }
        Row {
            id: noSpace
            objectName: "noSpaceLabel"
            visible: !menuModel.inSpace
            spacing: 4
            Symbol { name: "square.stack.3d.up"; color: Colors.secondary; size: 13 }
            Text {
                text: qsTr("No Space")
                textFormat: Text.PlainText
                font.pixelSize: Typography.calloutSize
                color: Colors.secondary
            }
        }
    }
    onClicked: menu.popup(root, 0, root.height)

    Menu {
        id: menu
        objectName: "spaceMenuEntries"
        MenuItem {
            objectName: "noSpace"
            text: qsTr("No Space")
            onTriggered: menuModel.choose("")
        }
        MenuSeparator {}
        Instantiator {
            model: menuModel.spaces
            delegate: MenuItem {
                required property var modelData
                objectName: "space-" + modelData.id
                text: modelData.name
                onTriggered: menuModel.choose(modelData.id)
            }
            onObjectAdded: (index, object) => menu.insertItem(index + 2, object)
            onObjectRemoved: (index, object) => menu.removeItem(object)
        }
    }
}
