import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// How the call went: the debrief's score and verdict, what was missed and which points were answered.
Column {
    id: root
    required property NoteReaderModel model
    readonly property var brief: model.brief
    visible: brief.hasContent === true
    spacing: 24

    Text { text: qsTr("How the call went"); textFormat: Text.PlainText; font.pixelSize: 17; font.weight: Font.DemiBold; color: Colors.primary; Accessible.role: Accessible.Heading }
    Row {
        visible: root.brief.hasDebrief === true && (root.brief.score || "").length > 0
        spacing: 2
        Text { id: score; text: root.brief.score || ""; textFormat: Text.PlainText; font.pixelSize: 26; font.weight: Font.DemiBold; color: Colors.primary }
        Text { anchors.baseline: score.baseline; text: "/5"; textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.Medium; color: Colors.secondary }
    }
    TextEdit {
        visible: root.brief.hasDebrief === true
        width: parent.width
        text: root.brief.verdict || ""
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font.pixelSize: 14
        color: Colors.primary
    }
    NoteBulletBlock { width: parent.width; title: qsTr("What worked"); items: root.brief.wentWell || [] }
    NoteBulletBlock { width: parent.width; title: qsTr("What was not asked"); items: root.brief.missed || [] }
    NoteBulletBlock { width: parent.width; title: qsTr("Never asked"); items: root.brief.neverAsked || [] }
    Column {
        visible: (root.brief.answered || []).length > 0
        width: parent.width
        spacing: 10
        Text { text: qsTr("Answered"); textFormat: Text.PlainText; font.pixelSize: 14; font.weight: Font.DemiBold; color: Colors.primary }
        Repeater {
            model: root.brief.answered || []
            Item {
                required property var modelData
                width: root.width
                implicitHeight: pointText.implicitHeight
                HoverHandler { id: pointHover }
                C.ToolTip.visible: pointHover.hovered && modelData.quote.length > 0
                C.ToolTip.text: modelData.quote
                Symbol { id: check; name: "checkmark"; size: 9; color: Colors.secondary; y: 4 }
                TextEdit {
                    id: pointText
                    x: 17
                    width: parent.width - x - time.implicitWidth - 8
                    text: parent.modelData.text
                    textFormat: TextEdit.PlainText
                    readOnly: true
                    selectByMouse: true
                    wrapMode: TextEdit.Wrap
                    font.pixelSize: 14
                    color: Colors.primary
                }
                Text { id: time; anchors.right: parent.right; text: parent.modelData.time; textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.secondary }
            }
        }
    }
}
