import QtQuick
import QtQuick.Layouts
import TessalineUI
import Corvella.Insights

// The settings window's Insights page: time saved, words, dictations, the streak, the last 14 days
// and the words per device. Every figure comes ready-made from `Insights`.
Item {
    id: page
    implicitHeight: Insights.isEmpty ? emptyState.implicitHeight + 64 : report.implicitHeight + 40
    width: parent ? parent.width : 560

    readonly property color deepBlue: Qt.rgba(30 / 255, 80 / 255, 162 / 255, 1)
    readonly property color signalBlue: Qt.rgba(35 / 255, 106 / 255, 222 / 255, 1)
    readonly property color skyBlue: Qt.rgba(76 / 255, 155 / 255, 238 / 255, 1)
    // Figures, labels and card edges follow the appearance: black ink in light, white in dark.
    readonly property color accentBlue: Colors.isDark ? skyBlue : signalBlue
    readonly property color ink: Colors.isDark ? "white" : "black"

    component CardSurface: Rectangle {
        property real cornerRadius: 14
        radius: cornerRadius
        color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.045)
        border.width: 1
        border.color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.07)
    }

    component Tile: CardSurface {
        id: tile
        property string value
        property string label
        property string symbol
        cornerRadius: 10
        implicitHeight: tileColumn.implicitHeight + 24
        ColumnLayout {
            id: tileColumn
            x: 12; y: 12
            width: tile.width - 24
            spacing: 2
            RowLayout {
                Layout.fillWidth: true
                spacing: 6
                Text {
                    text: tile.value
                    font.pixelSize: 25; font.weight: Font.DemiBold
                    color: Colors.primary
                    fontSizeMode: Text.HorizontalFit; minimumPixelSize: 12
                    Layout.fillWidth: true
                    elide: Text.ElideNone
                    textFormat: Text.PlainText
                }
                Symbol { name: tile.symbol; size: 12; color: page.accentBlue; Layout.alignment: Qt.AlignTop; Layout.topMargin: 5 }
            }
            Text { text: tile.label; font.pixelSize: 12; color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.55); textFormat: Text.PlainText }
        }
    }

    ColumnLayout {
        id: emptyState
        visible: Insights.isEmpty
        x: 20; y: 64
        width: page.width - 40
        spacing: 10
        Symbol { name: "waveform"; size: 34; color: page.signalBlue; Layout.alignment: Qt.AlignHCenter }
        Text {
            text: qsTr("Nothing counted yet")
            font.pixelSize: 19; font.weight: Font.DemiBold
            color: Colors.primary
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
        }
        Text {
            text: qsTr("Once you have dictated something, this is where the words and the time they saved show up, added across every device you use Corvella on.")
            font.pixelSize: 14
            color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.55)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            Layout.maximumWidth: 320
            Layout.alignment: Qt.AlignHCenter
            textFormat: Text.PlainText
        }
    }

    ColumnLayout {
        id: report
        visible: !Insights.isEmpty
        x: 20; y: 20
        width: page.width - 40
        spacing: 12

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: heroRow.implicitHeight + 40
            radius: 14
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.16)
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0.0; color: page.deepBlue }
                GradientStop { position: 0.5; color: page.signalBlue }
                GradientStop { position: 1.0; color: page.skyBlue }
            }
            RowLayout {
                id: heroRow
                x: 20; y: 20
                width: parent.width - 40
                spacing: 16
                ColumnLayout {
                    spacing: 6
                    Layout.fillWidth: true
                    Text {
                        text: qsTr("TIME SAVED")
                        font.pixelSize: 11; font.weight: Font.DemiBold; font.letterSpacing: 1.2
                        color: Qt.rgba(1, 1, 1, 0.7)
                        textFormat: Text.PlainText
                    }
                    RowLayout {
                        spacing: 6
                        Text {
                            objectName: "heroValue"
                            text: Insights.heroValue
                            font.pixelSize: 44; font.weight: Font.Bold
                            color: "white"
                            textFormat: Text.PlainText
                        }
                        Text {
                            visible: Insights.heroUnit.length > 0
                            text: Insights.heroUnit
                            font.pixelSize: 19; font.weight: Font.DemiBold
                            color: Qt.rgba(1, 1, 1, 0.78)
                            textFormat: Text.PlainText
                        }
                    }
                    Text {
                        // With nothing saved the figure reads "None" alone.
                        visible: Insights.heroUnit.length > 0
                        text: qsTr("you did not spend typing")
                        font.pixelSize: 13
                        color: Qt.rgba(1, 1, 1, 0.78)
                        textFormat: Text.PlainText
                    }
                }
                Row {
                    spacing: 4
                    Accessible.ignored: true
                    Repeater {
                        model: [0.34, 0.62, 1.0, 0.76, 0.44]
                        delegate: Rectangle {
                            required property real modelData
                            anchors.verticalCenter: parent.verticalCenter
                            width: 6; height: 46 * modelData; radius: 3
                            color: Qt.rgba(1, 1, 1, 0.28)
                        }
                    }
                }
            }
        }

        GridLayout {
            Layout.fillWidth: true
            columns: Math.max(1, Math.floor((report.width + 10) / (132 + 10)))
            columnSpacing: 10; rowSpacing: 10
            Tile { Layout.fillWidth: true; value: Insights.wordsText; label: qsTr("words dictated"); symbol: "text.alignleft" }
            Tile { Layout.fillWidth: true; value: Insights.sessionsText; label: qsTr("dictations"); symbol: "mic" }
            Tile { Layout.fillWidth: true; value: Insights.streakText; label: qsTr("day streak"); symbol: "flame" }
        }

        CardSurface {
            Layout.fillWidth: true
            implicitHeight: walk.implicitHeight + 24
            ColumnLayout {
                id: walk
                x: 12; y: 12
                width: parent.width - 24
                spacing: 12
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: qsTr("Last %1 days").arg(14); font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.primary; textFormat: Text.PlainText }
                    Item { Layout.fillWidth: true }
                    Text { text: Insights.recentWordsText; font.pixelSize: 12; color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.55); textFormat: Text.PlainText }
                }
                Item {
                    id: chart
                    property bool grown: false
                    readonly property bool reduceMotion: Motion.prefersReducedMotion
                    readonly property int count: Insights.barWords.length
                    // The blue gradient at t (0 at the leading edge, 1 at the trailing edge).
                    function blueAt(t) {
                        const a = t <= 0.5 ? page.deepBlue : page.signalBlue
                        const b = t <= 0.5 ? page.signalBlue : page.skyBlue
                        const f = t <= 0.5 ? t * 2 : (t - 0.5) * 2
                        return Qt.rgba(a.r + (b.r - a.r) * f, a.g + (b.g - a.g) * f, a.b + (b.b - a.b) * f, 1)
                    }
                    Layout.fillWidth: true
                    implicitHeight: 104
                    Accessible.role: Accessible.Chart
                    Accessible.name: Insights.chartLabel
                    Accessible.description: Insights.chartValue
                    Component.onCompleted: grown = true
                    Row {
                        anchors.fill: parent
                        Repeater {
                            model: Insights.barWords
                            delegate: Item {
                                id: column
                                required property int index
                                required property var modelData
                                width: chart.width / Math.max(1, chart.count)
                                height: 104
                                Rectangle {
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: 18; height: 104; radius: 4
                                    color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.05)
                                }
                                // One gradient runs across the whole chart and each bar shows its own slice
                                // of it, so a bar's colour follows its place from the oldest day to today.
                                Rectangle {
                                    id: bar
                                    objectName: "bar" + column.index
                                    readonly property real sliceStart: chart.width > 0 ? (column.x + (column.width - width) / 2) / chart.width : 0
                                    readonly property real sliceEnd: chart.width > 0 ? sliceStart + width / chart.width : 0
                                    readonly property real sliceMiddle: sliceStart < 0.5 && sliceEnd > 0.5 ? (0.5 - sliceStart) / (sliceEnd - sliceStart) : 0.5
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    anchors.bottom: parent.bottom
                                    width: 18; radius: 4
                                    height: Insights.barHeight(column.modelData, Insights.peak, chart.grown, chart.reduceMotion)
                                    gradient: Gradient {
                                        orientation: Gradient.Horizontal
                                        GradientStop { position: 0; color: chart.blueAt(bar.sliceStart) }
                                        GradientStop { position: bar.sliceMiddle; color: chart.blueAt(bar.sliceStart + (bar.sliceEnd - bar.sliceStart) * bar.sliceMiddle) }
                                        GradientStop { position: 1; color: chart.blueAt(bar.sliceEnd) }
                                    }
                                    Behavior on height {
                                        enabled: !chart.reduceMotion
                                        SequentialAnimation {
                                            PauseAnimation { duration: column.index * 18 }
                                            FluidAnimation { spring: Motion.make(0.4, 0.88) }
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                RowLayout {
                    Layout.fillWidth: true
                    Text { text: Insights.firstBarLabel; font.pixelSize: 11; color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.4); textFormat: Text.PlainText }
                    Item { Layout.fillWidth: true }
                    Text { text: qsTr("Today"); font.pixelSize: 11; color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.4); textFormat: Text.PlainText }
                }
            }
        }

        CardSurface {
            visible: Insights.devices.length >= 2
            Layout.fillWidth: true
            implicitHeight: visible ? deviceColumn.implicitHeight + 24 : 0
            ColumnLayout {
                id: deviceColumn
                x: 12; y: 12
                width: parent.width - 24
                spacing: 10
                Text { text: qsTr("By device"); font.pixelSize: 13; font.weight: Font.DemiBold; color: Colors.primary; textFormat: Text.PlainText }
                Repeater {
                    model: Insights.devices
                    delegate: RowLayout {
                        required property var modelData
                        Layout.fillWidth: true
                        spacing: 10
                        Rectangle {
                            width: 22; height: 22; radius: 4
                            color: Qt.rgba(page.accentBlue.r, page.accentBlue.g, page.accentBlue.b, 0.12)
                            Symbol { anchors.centerIn: parent; name: modelData.glyph; size: 12; color: page.accentBlue }
                        }
                        Text { text: modelData.name; font.pixelSize: 13; font.weight: Font.Medium; color: Colors.primary; elide: Text.ElideRight; textFormat: Text.PlainText }
                        Item { Layout.fillWidth: true; Layout.minimumWidth: 8 }
                        Text { text: modelData.wordsText; font.pixelSize: 12; color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.55); textFormat: Text.PlainText }
                    }
                }
            }
        }

        Text {
            Layout.fillWidth: true
            Layout.leftMargin: 2; Layout.rightMargin: 2
            text: qsTr("Time saved compares your speaking time against typing at %1 words a minute.").arg(40)
            font.pixelSize: 11
            color: Qt.rgba(page.ink.r, page.ink.g, page.ink.b, 0.4)
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
        }
    }
}
