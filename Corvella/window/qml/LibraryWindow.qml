import QtQuick
import QtQuick.Window
import TessalineUI
import Corvella.Window

// The library window: sidebar and detail column, the sidebar shrinking to icons below 760 points.
Window {
    id: root
    required property LibraryWindowContext library
    readonly property bool sidebarIconOnly: width < 760
    title: library.detailTitle.length > 0 ? library.detailTitle : qsTr("Corvella")
    color: Colors.canvas
    visible: false

    Shortcut {
        sequence: StandardKey.Find
        onActivated: library.state.requestSearchFocus()
    }

    Shortcut {
        sequence: "Ctrl+Shift+R"
        enabled: library.canResurface
        onActivated: library.resurface()
    }

    Row {
        anchors.fill: parent
        LibrarySidebar {
            id: sidebar
            objectName: "librarySidebar"
            visible: root.library.sidebarVisible
            width: root.sidebarIconOnly ? 64 : 236
            height: parent.height
            library: root.library
            iconOnly: root.sidebarIconOnly
        }
        LibraryDetail {
            width: parent.width - (sidebar.visible ? sidebar.width : 0)
            height: parent.height
            library: root.library
            sidebarIconOnly: root.sidebarIconOnly
        }
    }
}
