import QtQuick
import TessalineUI
import TessalineOnboarding

// Where the application lives: a tray icon that opens into its menu after a moment. A picture only.
Column {
    id: demo
    property bool isOpen: false
    // The rows the tray menu always has, as it shows them: no icons (the menu's come from the desktop's
    // icon theme, if any), and none of the items that depend on this copy's servers.
    readonly property var rows: [
        {title: qsTr("Start Recording")},
        {title: qsTr("Capture…")},
        {separator: true},
        {title: qsTr("Notes…")},
        {title: qsTr("Ideas…")},
        {title: qsTr("Tasks…")},
        {separator: true},
        {title: qsTr("About you…")},
        {title: qsTr("Settings…")},
        {separator: true},
        {title: qsTr("Quit Corvella")}
    ]
    width: 360
    spacing: 8
    Accessible.ignored: true
    Timer {
        interval: 550
        running: true
        onTriggered: demo.isOpen = true
    }
    Column {
        width: parent.width
        spacing: 6
        Rectangle {
            width: parent.width
            height: 28
            radius: 12
            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.06)
            border.width: 1
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
            Row {
                id: strip
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 12
                Rectangle {
                    id: statusItem
                    width: 30
                    height: 20
                    radius: 6
                    color: demo.isOpen ? "#236ADE" : "transparent"
                    Behavior on color { FluidColorAnimation { spring: Motion.make(0.4, 1.0) } }
                    Image {
                        anchors.centerIn: parent
                        source: "qrc:/Resources/CorvellaMark.svg"
                        sourceSize: Qt.size(22, 14)
                        height: 14
                        fillMode: Image.PreserveAspectFit
                    }
                }
                Symbol { name: "wifi"; size: 13; color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.5); anchors.verticalCenter: parent.verticalCenter }
                Symbol { name: "battery.75percent"; size: 13; color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.5); anchors.verticalCenter: parent.verticalCenter }
                Text { text: "9:41"; textFormat: Text.PlainText; font.pixelSize: 13; color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.5); anchors.verticalCenter: parent.verticalCenter }
            }
        }
        Rectangle {
            id: panel
            x: parent.width - 10 - strip.width + statusItem.width - width
            width: 178
            height: entries.implicitHeight + 8
            radius: 10
            color: Colors.isDark ? Qt.rgba(0.2, 0.2, 0.22, 0.96) : Qt.rgba(0.98, 0.98, 0.98, 0.96)
            border.width: 0.5
            border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.2)
            opacity: demo.isOpen ? 1 : 0
            scale: demo.isOpen ? 1 : 0.96
            transformOrigin: Item.Top
            Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
            Behavior on scale { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
            Column {
                id: entries
                y: 4
                width: parent.width
                Repeater {
                    model: demo.rows
                    Item {
                        required property var modelData
                        width: entries.width
                        height: modelData.separator ? 5 : 19
                        Rectangle {
                            visible: !!parent.modelData.separator
                            x: 8
                            width: parent.width - 16
                            height: 1
                            anchors.verticalCenter: parent.verticalCenter
                            color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.15)
                        }
                        Text {
                            visible: !parent.modelData.separator
                            x: 8
                            anchors.verticalCenter: parent.verticalCenter
                            text: parent.modelData.title || ""
                            textFormat: Text.PlainText
                            font.pixelSize: 12
                            color: Colors.primary
                        }
                    }
                }
            }
        }
    }
    Text {
        width: parent.width
        text: qsTr("No taskbar button. Everything starts from this menu.")
        textFormat: Text.PlainText
        wrapMode: Text.WordWrap
        horizontalAlignment: Text.AlignHCenter
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
        opacity: demo.isOpen ? 1 : 0
        Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 1.0) } }
    }
}
