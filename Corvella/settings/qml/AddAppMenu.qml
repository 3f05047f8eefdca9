import QtQuick
import QtQuick.Controls
import TessalineUI

// An accent "+ title" button that lists apps to pick; `choices()` gives [{id, name}] when it opens.
Item {
    id: holder
    property string title: qsTr("Add app")
    property var choices: function() { return [] }
    signal chosen(string identifier)
    property bool dividerAbove: false
    width: parent ? parent.width : implicitWidth
    height: addApp.height + 20
    AbstractButton {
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
        onClicked: { appMenu.options = holder.choices(); appMenu.popup(addApp, 0, addApp.height) }
    }
    ChoiceMenu {
        id: appMenu
        property var options: []
        entries: options.map(c => ({title: c.name, value: c.id}))
        onChosen: value => holder.chosen(value)
    }
}
