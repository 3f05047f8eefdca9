import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The ideas drawn from this note, each with how many other notes share it, and the notes that share the
// most ideas with it. Nothing at all when there is neither.
Column {
    id: root
    objectName: "noteIdeas"
    required property NoteReaderModel model
    readonly property var ideas: model.ideaRows
    readonly property var related: model.relatedNotes
    readonly property color tertiary: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.26)
    visible: ideas.length > 0 || related.length > 0
    spacing: 10

    Text {
        visible: root.ideas.length > 0
        text: qsTr("Ideas in this note")
        textFormat: Text.PlainText
        font.pixelSize: 17
        font.weight: Font.DemiBold
        color: Colors.primary
        Accessible.role: Accessible.Heading
    }
    Repeater {
        model: root.ideas
        delegate: PressButton {
            id: ideaRow
            required property var modelData
            objectName: "ideaRow"
            width: root.width
            hoverEnabled: true
            Accessible.name: modelData.text
            C.ToolTip.visible: hovered
            C.ToolTip.delay: 500
            C.ToolTip.text: ideaText.hovered ? modelData.sentence : qsTr("Open this idea")
            onClicked: root.model.openIdea(modelData.id)
            contentItem: Item {
                implicitWidth: root.width
                implicitHeight: Math.max(label.y + label.implicitHeight, bulb.y + bulb.height)
                Symbol {
                    id: bulb
                    // The symbol sits on the first line's baseline like the words beside it.
                    y: Math.max(0, label.baselineOffset - size * 0.85)
                    name: "lightbulb"
                    size: Typography.subheadlineSize
                    color: Colors.accent
                }
                Text {
                    id: label
                    x: bulb.width + 8
                    width: parent.width - x - 8 - count.implicitWidth
                    text: ideaRow.modelData.text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    color: Colors.primary
                    HoverHandler { id: ideaText }
                }
                Text {
                    id: count
                    objectName: "ideaOthers"
                    anchors.right: parent.right
                    anchors.baseline: label.baseline
                    text: ideaRow.modelData.others
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.caption.size
                    color: root.tertiary
                }
            }
        }
    }
    // One line when the sub-heading and every note fit; else a column of one-line labels.
    Item {
        id: relatedBlock
        objectName: "relatedNotes"
        visible: root.related.length > 0
        width: root.width
        readonly property real gap: root.ideas.length > 0 ? 8 : 0
        readonly property bool fitsOneLine: oneLine.implicitWidth <= width
        implicitHeight: gap + (fitsOneLine ? oneLine.implicitHeight : stacked.implicitHeight)
        Row {
            id: oneLine
            y: relatedBlock.gap
            visible: relatedBlock.fitsOneLine
            spacing: 8
            Text {
                id: lineHeading
                text: qsTr("Related notes")
                textFormat: Text.PlainText
                font.pixelSize: Typography.bodySize
                font.weight: Font.DemiBold
                color: Colors.primary
            }
            Repeater {
                model: root.related
                delegate: relatedButton
            }
        }
        Column {
            id: stacked
            y: relatedBlock.gap
            visible: !relatedBlock.fitsOneLine
            width: parent.width
            spacing: 4
            Text {
                text: qsTr("Related notes")
                textFormat: Text.PlainText
                font.pixelSize: Typography.bodySize
                font.weight: Font.DemiBold
                color: Colors.primary
            }
            Repeater {
                model: root.related
                delegate: relatedButton
            }
        }
    }
    Component {
        id: relatedButton
        PressButton {
            id: noteButton
            required property var modelData
            objectName: "relatedNote"
            width: Math.min(implicitWidth, relatedBlock.width)
            // Lined up with the sub-heading's baseline in the one-line arrangement.
            y: parent === oneLine ? lineHeading.baselineOffset - noteLabel.baselineOffset : 0
            hoverEnabled: true
            Accessible.name: modelData.label
            C.ToolTip.visible: hovered
            C.ToolTip.delay: 500
            C.ToolTip.text: modelData.help
            onClicked: root.model.openRelatedNote(modelData.id)
            contentItem: Text {
                id: noteLabel
                text: noteButton.modelData.label
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Typography.calloutSize
                color: Colors.accent
            }
        }
    }
}
