import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// "+ Add app": the running applications (read afresh each time it opens), then "Choose an app…" for
// any installed one. `excluding` are left out of the running ones; `prompt` names the chooser's button.
Item {
    id: holder
    property string title: qsTr("Add app")
    property var excluding: []
    property string prompt: qsTr("Add")
    signal chosen(string identifier)
    property bool dividerAbove: false
    width: parent ? parent.width : implicitWidth
    height: addApp.height + 20
    AbstractButton {
        FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
        id: addApp
        x: 16
        y: 10
        Accessible.role: Accessible.ButtonMenu
        Accessible.name: holder.title
        contentItem: Row {
            spacing: 4
            Symbol { name: "plus"; size: Typography.calloutSize; color: Colors.accent; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: holder.title
                textFormat: Text.PlainText
                font.pixelSize: Typography.calloutSize
                font.weight: Font.Medium
                color: Colors.accent
            }
        }
        onClicked: { appMenu.rebuild(); appMenu.popup(addApp, 0, addApp.height) }
    }
    Menu {
        id: appMenu
        function rebuild() {
            while (count > 0) {
                const old = takeItem(0)
                if (old) old.destroy()
            }
            const running = InstalledApps.running(holder.excluding)
            for (let i = 0; i < running.length; ++i) {
                const choice = running[i]
                const item = runningItem.createObject(null, {text: choice.name, identifier: choice.id})
                addItem(item)
            }
            if (running.length > 0) addItem(divider.createObject(null))
            addItem(chooseItem.createObject(null))
        }
        Component {
            id: runningItem
            MenuItem {
                property string identifier: ""
                icon.source: "image://app-icon/" + encodeURIComponent(identifier)
                icon.width: 16
                icon.height: 16
                icon.color: "transparent"
                onTriggered: holder.chosen(identifier)
            }
        }
        Component { id: divider; MenuSeparator {} }
        Component {
            id: chooseItem
            MenuItem {
                text: qsTr("Choose an app…")
                onTriggered: chooser.open()
            }
        }
    }
    AppChooser {
        id: chooser
        prompt: holder.prompt
        onChosen: identifier => holder.chosen(identifier)
    }
}
