import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The sidebar: the search field and four sections of routes with their counts. Space rows take
// notes dropped on them.
Rectangle {
    id: root
    required property LibraryWindowContext library
    property bool iconOnly: false
    color: Qt.darker(Colors.canvas, Colors.isDark ? 0.8 : 1.03)
    // The task counts are read again each time the sidebar comes on screen.
    Component.onCompleted: library.sidebar.appeared()

    Column {
        anchors.fill: parent
        anchors.topMargin: 4
        LibrarySearchField {
            visible: !root.iconOnly
            x: 10
            width: parent.width - 20
            navigation: root.library.state
        }
        Item { width: 1; height: root.iconOnly ? 0 : 8 }
        // From the keyboard: Tab comes here, the arrows move the ring, Return or Space shows the route.
        ListView {
            id: rows
            objectName: "sidebarRows"
            width: parent.width
            height: parent.height - y
            clip: true
            activeFocusOnTab: true
            onActiveFocusChanged: {
                if (!activeFocus) return
                const selected = root.library.sidebar.rowOf(root.library.state.routeID)
                if (selected >= 0) currentIndex = selected
            }
            function showCurrent() {
                if (currentItem) root.library.sidebar.select(currentItem.routeID)
            }
            Keys.onReturnPressed: showCurrent()
            Keys.onEnterPressed: showCurrent()
            Keys.onSpacePressed: showCurrent()
            leftMargin: 10
            rightMargin: 10
            bottomMargin: 10
            model: root.library.sidebar
            section.property: "section"
            section.delegate: Item {
                required property string section
                width: rows.width - 20
                height: root.iconOnly ? 14 : label.implicitHeight + 14
                Text {
                    id: label
                    visible: !root.iconOnly
                    x: 8
                    y: 10
                    text: parent.section
                    textFormat: Text.PlainText
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.3)
                    Accessible.role: Accessible.Heading
                }
            }
            delegate: LibrarySidebarRow {
                id: sidebarRow
                required property string title
                required property string symbol
                required property color tint
                required property int count
                required property string routeID
                required property string spaceID
                objectName: "sidebarRow:" + routeID
                width: rows.width - 20
                rowTitle: title
                systemImage: symbol
                symbolTint: tint.valid ? tint : Colors.secondary
                rowCount: count
                iconOnly: root.iconOnly
                isSelected: root.library.state.routeID === routeID
                showsFocusRing: ListView.isCurrentItem && rows.activeFocus && KeyboardNavigation.active
                isDropTarget: spaceID.length > 0 && root.library.sidebar.dropTarget === spaceID
                onClicked: root.library.sidebar.select(routeID)

                TapHandler {
                    enabled: parent.spaceID.length > 0
                    acceptedButtons: Qt.RightButton
                    onTapped: sidebarRow.popupSpaceMenu()
                }
                // Menus are costly to make and few rows are ever asked for one: made on first use.
                property var spaceMenu: null
                function popupSpaceMenu() {
                    if (!spaceMenu) spaceMenu = spaceMenuComponent.createObject(sidebarRow)
                    spaceMenu.popup()
                }
                Component {
                    id: spaceMenuComponent
                    C.Menu {
                        C.MenuItem {
                            objectName: "manageSpaces"
                            text: qsTr("Manage Spaces")
                            onTriggered: root.library.sidebar.manageSpaces()
                        }
                    }
                }

                DropArea {
                    anchors.fill: parent
                    enabled: parent.spaceID.length > 0
                    keys: ["text/plain"]
                    onEntered: root.library.sidebar.setDropTarget(parent.spaceID, true)
                    onExited: root.library.sidebar.setDropTarget(parent.spaceID, false)
                    onDropped: (drop) => {
                        const texts = drop.hasText ? drop.text.split(/\s+/) : []
                        if (root.library.sidebar.dropOnSpace(parent.spaceID, texts)) drop.accept(Qt.CopyAction)
                        root.library.sidebar.setDropTarget(parent.spaceID, false)
                    }
                }
            }
        }
    }
}
