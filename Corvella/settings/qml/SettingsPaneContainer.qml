import QtQuick

// The stack that holds a whole pane, with an optional closing explanation.
Column {
    id: pane
    property string footer: ""
    default property alias content: body.data
    width: parent ? parent.width : implicitWidth
    spacing: 12
    Column {
        id: body
        width: pane.width
        spacing: 12
    }
    SettingsInfoText {
        visible: pane.footer.length > 0
        x: 16
        width: pane.width - 32
        text: pane.footer
    }
}
