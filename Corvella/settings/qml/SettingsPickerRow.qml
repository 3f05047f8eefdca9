import QtQuick
import QtQuick.Controls

// A row with a picker of its ideal width; `options` are [{value, title}].
SettingsRow {
    id: row
    property var options: []
    property string selection: ""
    signal picked(string value)
    ComboBox {
        anchors.verticalCenter: parent.verticalCenter
        model: row.options
        textRole: "title"
        valueRole: "value"
        currentIndex: {
            for (let i = 0; i < row.options.length; ++i) if (row.options[i].value === row.selection) return i
            return -1
        }
        Accessible.name: row.title
        onActivated: index => row.picked(row.options[index].value)
    }
}
