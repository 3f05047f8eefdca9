import QtQuick
import QtQuick.Controls
import TessalineUI

// The chosen page's pane, at most 520 wide, inset 24/16/24, scrolling.
Flickable {
    id: detail
    property string page: ""
    readonly property alias pane: loader.item
    contentWidth: width
    contentHeight: loader.height + 40
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.vertical: ScrollBar {}
    // The control the keyboard goes to comes into view.
    readonly property Item focused: Window.activeFocusItem
    onFocusedChanged: {
        for (let item = focused; item; item = item.parent)
            if (item === loader) return Design.reveal(detail, focused)
    }
    Loader {
        id: loader
        objectName: "settingsPane"
        x: 24
        y: 16
        width: Math.min(520, detail.width - 48)
        source: SettingsPanes.paneSource(detail.page)
        onLoaded: detail.contentY = 0
    }
}
