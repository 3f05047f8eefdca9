import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The search field and the listed pages, grouped under their sections.
Rectangle {
    id: sidebar
    property SettingsState settings: null
    color: Colors.isDark ? Qt.rgba(0, 0, 0, 0.32) : Qt.rgba(0, 0, 0, 0.05)

    Flickable {
        anchors.fill: parent
        contentHeight: column.implicitHeight + 8
        clip: true
        ScrollBar.vertical: ScrollBar {}
        Column {
            id: column
            x: 10
            y: 4
            width: sidebar.width - 20
            spacing: 0

            Rectangle {
                width: parent.width
                height: searchRow.implicitHeight + 12
                radius: 6
                color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.1)
                Row {
                    id: searchRow
                    x: 8
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 16
                    spacing: 4
                    Symbol {
                        anchors.verticalCenter: parent.verticalCenter
                        name: "magnifyingglass"
                        size: Typography.body.size
                        color: Colors.secondary
                    }
                    TextField {
                        id: search
                        objectName: "settingsSearch"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 20 - (clear.visible ? clear.width + 4 : 0)
                        placeholderText: qsTr("Search settings")
                        text: sidebar.settings ? sidebar.settings.query : ""
                        background: null
                        padding: 0
                        font.pixelSize: Typography.body.size
                        color: Colors.primary
                        Accessible.name: qsTr("Search settings")
                        onTextEdited: if (sidebar.settings) sidebar.settings.query = text
                        onAccepted: if (sidebar.settings) sidebar.settings.selectFirstMatch()
                    }
                    PressButton {
                        id: clear
                        visible: search.text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: qsTr("Clear search")
                        contentItem: Symbol {
                            name: "xmark.circle.fill"
                            size: Typography.body.size
                            color: Colors.secondary
                        }
                        onClicked: if (sidebar.settings) sidebar.settings.query = ""
                    }
                }
            }
            Item { width: 1; height: 4 }
            Text {
                visible: sidebar.settings !== null && sidebar.settings.sidebar.length === 0
                leftPadding: 8
                text: qsTr("No results")
                textFormat: Text.PlainText
                font.pixelSize: Typography.subheadlineSize
                color: Colors.secondary
            }
            Repeater {
                model: sidebar.settings ? sidebar.settings.sidebar : []
                Column {
                    id: section
                    required property var modelData
                    required property int index
                    width: column.width
                    Text {
                        leftPadding: 8
                        topPadding: section.index === 0 ? 4 : 10
                        bottomPadding: 4
                        text: section.modelData.title
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.subheadlineSize
                        font.weight: Font.Medium
                        color: Colors.secondary
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                    }
                    Repeater {
                        model: section.modelData.pages
                        SidebarRow {
                            required property var modelData
                            width: column.width
                            page: modelData.page
                            title: modelData.title
                            symbol: modelData.symbol
                            tint: modelData.tint
                            isSelected: sidebar.settings !== null && sidebar.settings.selectedPage === modelData.page
                            onClicked: sidebar.settings.selectedPage = modelData.page
                        }
                    }
                }
            }
        }
    }
}
