import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Indicator

// A search-style overlay content: the glass plate, one text field, a hint row and a menu.
OverlayGlass {
    id: root
    required property var panel
    TextInput {
        objectName: "field"
        anchors { left: parent.left; right: parent.right; top: parent.top; margins: 24 }
        font.pixelSize: Typography.title3Size
        color: Colors.primary
        focus: true
    }
    Row {
        anchors { left: parent.left; bottom: parent.bottom; margins: 20 }
        spacing: 16
        OverlayHint { title: "Open"; keys: ["\u21a9"]; emphasised: true }
        OverlayHint { title: "Close"; keys: ["esc"] }
        OverlayCapsuleButton { text: "Done"; prominent: true; onClicked: root.panel.close() }
    }
    C.Menu {
        objectName: "menu"
        C.MenuItem { text: "One" }
    }
}
