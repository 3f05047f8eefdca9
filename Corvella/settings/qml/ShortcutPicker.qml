import QtQuick
import QtQuick.Controls
import TessalineUI

// A menu button showing the chosen chord as caps; lists the letters and, optionally, "no key".
AbstractButton {
    FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
    id: picker
    property var prefix: []          // caps before the letter, [{symbol} or {text}]
    property var choices: []         // [{value, glyph, title}]
    property string selection: ""
    property string noneTitle: ""
    signal picked(string value)
    readonly property var selectedChoice: {
        for (let i = 0; i < choices.length; ++i) if (choices[i].value === selection) return choices[i]
        return null
    }
    padding: 0
    leftPadding: 6
    rightPadding: 6
    topPadding: 2
    bottomPadding: 2
    Accessible.role: Accessible.ButtonMenu
    Accessible.name: selectedChoice ? selectedChoice.title : qsTr("No key")
    contentItem: Row {
        spacing: 6
        ShortcutKeycaps {
            anchors.verticalCenter: parent.verticalCenter
            glyphs: picker.prefix.concat([picker.selectedChoice ? {text: picker.selectedChoice.glyph} : {symbol: "plus"}])
            isProminent: picker.selectedChoice !== null
            size: 18
        }
        Symbol {
            anchors.verticalCenter: parent.verticalCenter
            name: "chevron.up.chevron.down"
            size: 9
            color: Colors.secondary
        }
    }
    onClicked: menu.popUpOver(picker)
    ChoiceMenu {
        id: menu
        entries: (picker.noneTitle.length > 0 ? [{title: picker.noneTitle, value: ""}] : [])
                 .concat(picker.choices.map(c => ({title: c.title, value: c.value})))
        current: picker.selection
        onChosen: value => picker.picked(value)
    }
}
