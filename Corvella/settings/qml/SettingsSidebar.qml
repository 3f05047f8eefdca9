import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The search field and the listed pages, grouped under their sections.
Rectangle {
    id: sidebar
    property SettingsState settings: null
    color: Colors.isDark ? Qt.rgba(0, 0, 0, 0.32) : Qt.rgba(0, 0, 0, 0.05)
    function focusRows() { rows.forceActiveFocus(Qt.TabFocusReason) }

    Flickable {
        id: scroller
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
                objectName: "settingsSearchBox"
                width: parent.width
                height: searchRow.implicitHeight + 12
                radius: 6
                color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.1)
                // The field draws no edge of its own: the box is ringed while it has the keyboard.
                FocusRing { shown: search.activeFocus }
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
                    KeysBeforeClear {
                        id: typedBefore
                        field: search
                        button: clear
                    }
                    PressButton {
                        id: clear
                        objectName: "settingsSearchClear"
                        visible: search.text.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.name: qsTr("Clear search")
                        contentItem: Symbol {
                            name: "xmark.circle.fill"
                            size: Typography.body.size
                            color: Colors.secondary
                        }
                        onClicked: {
                            typedBefore.cleared()
                            if (sidebar.settings) sidebar.settings.query = ""
                        }
                    }
                }
            }
            Item { width: 1; height: 4 }
            // From the keyboard: Tab comes here, the arrows move the ring, Return or Space shows the page.
            Column {
                id: rows
                objectName: "settingsSidebarRows"
                width: parent.width
                activeFocusOnTab: true
                // The page under the ring while the rows have the keyboard.
                property string currentPage: ""
                readonly property var pages: {
                    const all = []
                    for (const section of (sidebar.settings ? sidebar.settings.sidebar : []))
                        for (const entry of section.pages) all.push(entry.page)
                    return all
                }
                // On the page shown, or on the first row when that page has none (one opened from elsewhere).
                onActiveFocusChanged: {
                    if (!activeFocus) return
                    const shown = sidebar.settings ? sidebar.settings.selectedPage : ""
                    currentPage = pages.indexOf(shown) >= 0 ? shown : (pages.length > 0 ? pages[0] : "")
                }
                function step(by) {
                    if (pages.length === 0) return
                    const at = pages.indexOf(currentPage)
                    currentPage = pages[at < 0 ? 0 : Math.max(0, Math.min(pages.length - 1, at + by))]
                }
                function showCurrent() {
                    if (sidebar.settings && pages.indexOf(currentPage) >= 0) sidebar.settings.selectedPage = currentPage
                }
                Keys.onUpPressed: step(-1)
                Keys.onDownPressed: step(1)
                Keys.onReturnPressed: showCurrent()
                Keys.onEnterPressed: showCurrent()
                Keys.onSpacePressed: showCurrent()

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
                        width: rows.width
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
                                objectName: "settingsSidebarRow:" + modelData.page
                                width: rows.width
                                page: modelData.page
                                title: modelData.title
                                symbol: modelData.symbol
                                tint: modelData.tint
                                isSelected: sidebar.settings !== null && sidebar.settings.selectedPage === modelData.page
                                showsFocusRing: rows.activeFocus && rows.currentPage === modelData.page
                                                && KeyboardNavigation.active
                                onClicked: sidebar.settings.selectedPage = modelData.page
                                onShowsFocusRingChanged: if (showsFocusRing) Design.reveal(scroller, this)
                            }
                        }
                    }
                }
            }
        }
    }
}
