import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The detail column: a bar with the window's title and controls, then what the route names. The
// notes page is built afresh for every route.
Rectangle {
    id: root
    required property LibraryWindowContext library
    property bool sidebarIconOnly: false
    color: Colors.canvas

    // Gives the keyboard to what the route shows: the open note, or the notes list or grid.
    function focusContent() {
        const page = content.item
        if (!page) return
        if (page.focusContent) page.focusContent()
        else page.forceActiveFocus()
    }

    Item {
        id: bar
        width: parent.width
        height: 44
        PressButton {
            id: sidebarToggle
            objectName: "sidebarToggle"
            focusPolicy: Qt.TabFocus
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.library.sidebarVisible ? qsTr("Hide the sidebar") : qsTr("Show the sidebar")
            contentItem: Symbol { name: "sidebar.left"; size: 16; color: Colors.secondary }
            onClicked: root.library.sidebarVisible = !root.library.sidebarVisible
        }
        Text {
            anchors.left: sidebarToggle.right
            anchors.leftMargin: 12
            anchors.right: tools.left
            anchors.verticalCenter: parent.verticalCenter
            text: root.library.detailTitle
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 13
            font.weight: Font.DemiBold
            color: Colors.primary
        }
        Row {
            id: tools
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            LibraryLayoutToggle {
                visible: root.library.listsNotes && !root.library.showsReader
                navigation: root.library.state
            }
            // Only the tasks have more; a menu is costly to make, so the others make none.
            Loader {
                active: root.library.routeKind === "tasks"
                anchors.verticalCenter: parent.verticalCenter
                sourceComponent: RowActionMenu {
                    objectName: "moreMenu"
                    symbol: "ellipsis"
                    help: qsTr("More")
                    accessibilityLabel: qsTr("More")
                    C.MenuItem {
                        objectName: "showDone"
                        text: qsTr("Show Done")
                        icon.name: "checkmark.circle"
                        onTriggered: root.library.showDone()
                    }
                }
            }
            PressButton {
                objectName: "resurface"
                focusPolicy: Qt.TabFocus
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.library.canResurface
                opacity: enabled ? 1 : 0.4
                Accessible.name: qsTr("Resurface a note")
                C.ToolTip.visible: hovered
                C.ToolTip.text: qsTr("Show me a note I have not looked at in a while")
                hoverEnabled: true
                contentItem: Symbol { name: "shuffle"; size: 16; color: Colors.secondary }
                onClicked: root.library.resurface()
            }
            PressButton {
                objectName: "assistantButton"
                focusPolicy: Qt.TabFocus
                anchors.verticalCenter: parent.verticalCenter
                Accessible.name: qsTr("Assistant")
                C.ToolTip.visible: hovered
                C.ToolTip.text: qsTr("Show the assistant")
                hoverEnabled: true
                contentItem: Symbol {
                    name: "sparkles"
                    size: 16
                    color: root.library.assistantPresented ? Colors.accent : Colors.secondary
                }
                onClicked: root.library.assistantPresented = !root.library.assistantPresented
            }
        }
    }

    // A version of a note kept beside it, whatever the route, until seen: above the content, never over it.
    KeptBesideBanner {
        id: kept
        notice: root.library.besideNotice
        anchors.top: bar.bottom
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(parent.width - 32, 640)
    }

    Loader {
        id: content
        objectName: "detailContent"
        anchors.top: kept.visible ? kept.bottom : bar.bottom
        anchors.topMargin: kept.visible ? 8 : 0
        anchors.bottom: parent.bottom
        width: parent.width
        // The route's identity: every route change builds a new page.
        property string routeID: root.library.state.routeID
        onRouteIDChanged: reload()
        Component.onCompleted: reload()
        function reload() {
            if (root.library.listsNotes) {
                setSource("LibraryNotesView.qml", { library: root.library, sidebarIconOnly: Qt.binding(() => root.sidebarIconOnly) })
            } else {
                setSource(root.library.paneFor(root.library.routeKind), { library: root.library })
            }
        }
    }
}
