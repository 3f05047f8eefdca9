import QtQuick
import TessalineUI
import Corvella.Settings
import Corvella.Tasks

// A settings page where the library window shows it ("surface.<page>"): the Tasks page as its own
// pane, every other page's pane in a scroll view, inset 24 at the sides, 16 above and 24 below.
Item {
    id: root
    property var library
    readonly property string page: library ? library.state.routeID.replace(/^surface\./, "") : ""
    readonly property alias pane: loader.item

    Loader {
        objectName: "surfaceTasksPane"
        anchors.fill: parent
        active: root.page === "tasks"
        sourceComponent: TasksPane { bucket: "next" }
    }

    Flickable {
        id: scroller
        objectName: "surfaceScroll"
        visible: root.page !== "tasks"
        anchors.fill: parent
        contentWidth: width
        contentHeight: loader.height + 40
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Loader {
            id: loader
            objectName: "settingsPane"
            x: 24
            y: 16
            width: scroller.width - 48
            active: root.page.length > 0 && root.page !== "tasks"
            source: active ? SettingsPanes.paneSource(root.page) : ""
        }
    }
    ScrollThumb { flickable: scroller }
}
