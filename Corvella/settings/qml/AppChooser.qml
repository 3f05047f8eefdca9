import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Any installed application, by name: a filter field, the list, and the `prompt` button.
Popup {
    id: chooser
    property string prompt: qsTr("Choose")
    property var apps: []
    readonly property string selected: list.currentIndex >= 0 && list.currentIndex < list.count ? list.model[list.currentIndex].id : ""
    signal chosen(string identifier)
    parent: Overlay.overlay
    anchors.centerIn: parent
    modal: true
    focus: true
    width: 360
    height: Math.min(460, parent ? parent.height - 40 : 460)
    padding: 16
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    onAboutToShow: { apps = InstalledApps.all(); filter.text = ""; filter.forceActiveFocus() }
    function accept() {
        if (selected.length === 0) return
        const picked = selected
        close()
        chosen(picked)
    }
    background: Rectangle { radius: 12; color: Colors.windowBackground; border.color: Qt.rgba(0, 0, 0, 0.2) }
    contentItem: Column {
        spacing: 12
        Text {
            text: qsTr("Choose an app")
            textFormat: Text.PlainText
            font.pixelSize: Typography.body.size + 2
            font.weight: Font.DemiBold
            color: Colors.primary
        }
        TextField {
            id: filter
            width: parent.width
            placeholderText: qsTr("Search")
            Accessible.name: qsTr("Search apps")
            Keys.onReturnPressed: chooser.accept()
            Keys.onDownPressed: list.incrementCurrentIndex()
            Keys.onUpPressed: list.decrementCurrentIndex()
        }
        ListView {
            id: list
            width: parent.width
            height: chooser.availableHeight - 2 * 12 - filter.height - buttons.height - 30
            clip: true
            model: chooser.apps.filter(a => filter.text.length === 0 || a.name.toLowerCase().indexOf(filter.text.toLowerCase()) >= 0)
            onModelChanged: currentIndex = count > 0 ? 0 : -1
            delegate: AbstractButton {
                required property var modelData
                required property int index
                readonly property bool current: ListView.isCurrentItem
                width: ListView.view.width
                height: 32
                Accessible.role: Accessible.ListItem
                Accessible.name: modelData.name
                background: Rectangle {
                    radius: 6
                    color: parent.current ? Colors.accent : "transparent"
                }
                contentItem: Row {
                    leftPadding: 8
                    spacing: 8
                    AppIconView { anchors.verticalCenter: parent.verticalCenter; bundleIdentifier: modelData.id; size: 20 }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        width: list.width - 44
                        font.pixelSize: Typography.body.size
                        color: parent.parent.current ? "white" : Colors.primary
                    }
                }
                onClicked: list.currentIndex = index
                onDoubleClicked: { list.currentIndex = index; chooser.accept() }
            }
        }
        Row {
            id: buttons
            anchors.right: parent.right
            spacing: 8
            Button {
                text: qsTr("Cancel")
                Accessible.name: text
                focusPolicy: Qt.NoFocus
                onClicked: chooser.close()
            }
            Button {
                text: chooser.prompt
                Accessible.name: text
                focusPolicy: Qt.NoFocus
                enabled: chooser.selected.length > 0
                highlighted: true
                onClicked: chooser.accept()
            }
        }
    }
}
