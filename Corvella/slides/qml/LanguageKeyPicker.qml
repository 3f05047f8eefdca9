import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Slides

// Gives an extra language group a dictation key of its own.
Row {
    id: row
    property var shortcut: ({})
    property var choices: []
    signal picked(string key)
    spacing: 6
    Text {
        id: label
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - picker.width - 6
        text: qsTr("%1 starts with").arg(row.shortcut.displayName || "")
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font.pixelSize: 13
        color: Colors.primary
    }
    ComboBox {
        id: picker
        readonly property var entries: [{key: "", title: qsTr("Choose a key")}].concat(
            row.choices.map(k => ({key: k, title: Slides.keyName(k)})))
        model: entries
        textRole: "title"
        currentIndex: Math.max(0, entries.findIndex(e => e.key === (row.shortcut.modifierKey || "")))
        Accessible.name: qsTr("Key for %1").arg(row.shortcut.displayName || "")
        onActivated: index => row.picked(entries[index].key)
    }
}
