import QtQuick
import TessalineUI
import Corvella.Brief

// The scored debrief: score and bar, verdict, what worked, what was not asked.
Column {
    id: root
    property var debrief: ({})
    readonly property var score: debrief.score
    readonly property bool scored: score !== undefined && score !== null
    readonly property color scoreColor: !scored ? BriefPalette.blue
                                       : score >= 4 ? BriefPalette.green
                                       : score === 3 ? BriefPalette.sand : BriefPalette.blue
    spacing: 10
    width: parent ? parent.width : 308

    Column {
        visible: root.scored
        spacing: 6
        width: root.width
        Row {
            spacing: 2
            Text {
                id: scoreText
                text: root.scored ? String(root.score) : ""
                font.pixelSize: 30
                font.weight: Font.DemiBold
                color: root.scoreColor
            }
            Text {
                anchors.baseline: scoreText.baseline
                text: "/" + 5
                font.pixelSize: 13
                font.weight: Font.Medium
                color: BriefPalette.white34
            }
        }
        Row {
            spacing: 2
            width: root.width
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    width: (root.width - 8) / 5
                    height: 3
                    radius: 1.5
                    color: root.scored && index + 1 <= root.score ? root.scoreColor : Qt.rgba(1, 1, 1, 0.12)
                }
            }
        }
    }
    Text {
        width: root.width
        text: root.debrief.verdict || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 13
        color: BriefPalette.white
    }
    Repeater {
        model: [
            { title: qsTr("What worked"), symbol: "checkmark", tint: BriefPalette.green, items: root.debrief.wentWell || [] },
            { title: qsTr("What was not asked"), symbol: "minus", tint: BriefPalette.sand, items: root.debrief.missed || [] }
        ]
        Column {
            required property var modelData
            visible: modelData.items.length > 0
            spacing: 4
            width: root.width
            Text {
                text: modelData.title.toUpperCase()
                font.pixelSize: 11
                font.weight: Font.Medium
                font.letterSpacing: 0.4
                color: BriefPalette.white34
            }
            Repeater {
                model: modelData.items
                Row {
                    required property string modelData
                    spacing: 6
                    width: root.width
                    Symbol {
                        y: 4
                        name: parent.parent.modelData.symbol
                        size: 8
                        color: parent.parent.modelData.tint
                    }
                    Text {
                        width: root.width - 14
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 12
                        color: BriefPalette.white85
                    }
                }
            }
        }
    }
    Text {
        text: qsTr("Kept with the note.")
        font.pixelSize: 11
        color: BriefPalette.white34
    }
}
