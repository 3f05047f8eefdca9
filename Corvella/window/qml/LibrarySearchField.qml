import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Window

// The search field: edits the window's search text and takes the focus whenever the window's
// focus counter moves.
Rectangle {
    id: root
    required property QtObject navigation
    readonly property bool focused: input.activeFocus
    implicitHeight: 34
    radius: 8
    color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
    border.width: 1
    border.color: focused ? Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.7)
                          : Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.08)
    Behavior on border.color { FluidColorAnimation { spring: Motion.make(0.15, 0.86) } }

    // Only a field on screen takes the keyboard: a page keeps a hidden one for when the sidebar goes,
    // and typing into it would lead nowhere. Asked once the request has shown or hidden the fields.
    function takeFocus() { if (root.visible) input.forceActiveFocus() }
    Connections {
        target: root.navigation
        function onSearchFocusChanged() { Qt.callLater(root.takeFocus) }
    }
    Component.onCompleted: if (root.navigation.searchFocus > 0) Qt.callLater(root.takeFocus)

    Symbol {
        id: glass
        x: 8
        anchors.verticalCenter: parent.verticalCenter
        name: "magnifyingglass"
        size: 13
        color: root.focused ? Colors.primary : Colors.secondary
    }
    TextInput {
        id: input
        objectName: "librarySearchInput"
        anchors.left: glass.right
        anchors.leftMargin: 6
        anchors.right: clear.visible ? clear.left : parent.right
        anchors.rightMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        clip: true
        font.pixelSize: 13
        color: Colors.primary
        selectByMouse: true
        activeFocusOnTab: true
        text: root.navigation.query
        onTextEdited: root.navigation.query = text
        Text {
            visible: input.text.length === 0
            text: qsTr("Search")
            font: input.font
            color: Colors.secondary
        }
    }
    KeysBeforeClear {
        id: typedBefore
        field: input
        button: clear
    }
    PressButton {
        id: clear
        objectName: "librarySearchClear"
        visible: root.navigation.query.length > 0
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        Accessible.name: qsTr("Clear the search")
        hoverEnabled: true
        C.ToolTip.visible: hovered
        C.ToolTip.text: qsTr("Clear the search")
        contentItem: Symbol { name: "xmark.circle.fill"; size: 13; color: Colors.secondary }
        onClicked: {
            typedBefore.cleared()
            root.navigation.query = ""
        }
    }
}
