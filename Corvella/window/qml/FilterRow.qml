import QtQuick
import TessalineUI
import Corvella.Window

// The filter pills shown while the sidebar is hidden: all, each facet, fleeting, then each Space.
Flickable {
    id: row
    required property LibraryWindowContext library
    height: 44
    contentWidth: pills.width
    clip: true
    flickableDirection: Flickable.HorizontalFlick
    Row {
        id: pills
        leftPadding: 16
        rightPadding: 16
        spacing: 8
        Repeater {
            model: ["all", "facet.meeting", "facet.memo", "facet.written", "facet.bookmark", "fleeting"]
            delegate: FilterPill {
                required property string modelData
                title: row.library.sidebar.titleFor(modelData)
                systemImage: row.library.sidebar.symbolFor(modelData)
                isOn: row.library.state.routeID === modelData
                onClicked: row.library.state.routeID = modelData
            }
        }
        Rectangle {
            visible: row.library.page.spaces.length > 0
            width: 1
            height: 21.6
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
        }
        Repeater {
            model: row.library.page.spaces
            delegate: FilterPill {
                required property var modelData
                title: modelData.name
                systemImage: "square.stack.3d.up"
                isOn: row.library.state.routeID === "space." + modelData.id
                onClicked: row.library.state.routeID = "space." + modelData.id
            }
        }
    }
}
