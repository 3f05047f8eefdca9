import QtQuick
import QtQuick.Controls as C
import QtQuick.Window
import TessalineUI

// Our own preview of a note's files: pictures shown in process, other files described. Nothing is
// handed to another program.
Window {
    id: win
    property var files: []
    property int index: 0
    readonly property var file: files.length > 0 ? files[Math.max(0, Math.min(index, files.length - 1))] : null
    readonly property bool isPicture: !!file && (file.kind === "image" || file.kind === "pdf" || file.kind === "video")
    readonly property bool isText: !!file && !isPicture && typeof file.text === "string" && !isMarkdown
    readonly property bool isMarkdown: !!file && !isPicture && Array.isArray(file.blocks)
    title: file ? file.name : ""
    width: 720; height: 540
    color: Colors.canvas
    function showAt(i) { index = Math.max(0, Math.min(i, files.length - 1)); show(); raise(); requestActivate() }

    Image {
        anchors.fill: parent
        anchors.margins: 16
        visible: win.isPicture
        source: visible ? "image://corvella-thumbnail/" + 1400 + "/" + encodeURIComponent(win.file.path) : ""
        asynchronous: true
        fillMode: Image.PreserveAspectFit
    }
    // Text files (a note's Markdown export) as their plain text: nothing in them is rendered or loaded.
    C.ScrollView {
        objectName: "previewText"
        anchors.fill: parent
        anchors.margins: 16
        visible: win.isText
        C.TextArea {
            text: win.isText ? win.file.text : ""
            textFormat: TextEdit.PlainText
            readOnly: true
            selectByMouse: true
            wrapMode: TextEdit.Wrap
            font.pixelSize: 14
            color: Colors.primary
            background: null
        }
    }
    // Markdown (a note's export among them) laid out as the reader shows a body, from escaped text
    // with no link followed and nothing loaded.
    Flickable {
        id: markdown
        objectName: "previewMarkdown"
        anchors.fill: parent
        anchors.margins: 24
        visible: win.isMarkdown
        contentWidth: width
        contentHeight: blocks.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        Column {
            id: blocks
            width: markdown.width
            spacing: 8
            Repeater {
                model: win.isMarkdown ? win.file.blocks : []
                Item {
                    id: block
                    required property var modelData
                    width: blocks.width
                    implicitHeight: (modelData.kind === "heading" ? 4 : 0) + line.implicitHeight
                    Text {
                        id: bullet
                        visible: block.modelData.kind === "bullet"
                        text: "•"
                        textFormat: Text.PlainText
                        font.pixelSize: 14
                        color: Colors.primary
                    }
                    Text {
                        id: line
                        objectName: "previewBlock"
                        x: block.modelData.kind === "bullet" ? bullet.implicitWidth + 7 : 0
                        y: block.modelData.kind === "heading" ? 4 : 0
                        width: parent.width - x
                        text: block.modelData.html
                        textFormat: Text.RichText
                        wrapMode: Text.Wrap
                        font.pixelSize: block.modelData.kind === "heading" ? 14 + (4 - block.modelData.level) * 3 : 14
                        font.weight: block.modelData.kind === "heading" ? Font.DemiBold : Font.Normal
                        color: Colors.primary
                    }
                }
            }
        }
    }
    ScrollThumb { flickable: markdown }
    Column {
        anchors.centerIn: parent
        visible: !!win.file && !win.isPicture && !win.isText && !win.isMarkdown
        spacing: 8
        Symbol { anchors.horizontalCenter: parent.horizontalCenter; name: "doc"; size: 40; color: Colors.accent }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: win.file ? win.file.name : ""; textFormat: Text.PlainText; font.pixelSize: 15; color: Colors.primary }
        Text { anchors.horizontalCenter: parent.horizontalCenter; text: win.file ? win.file.size : ""; textFormat: Text.PlainText; font.pixelSize: 12; color: Colors.secondary }
    }
    Row {
        anchors { bottom: parent.bottom; horizontalCenter: parent.horizontalCenter; bottomMargin: 12 }
        spacing: 12
        visible: win.files.length > 1
        RowActionButton { symbol: "chevron.left"; help: qsTr("Previous"); accessibilityLabel: help; enabled: win.index > 0; onClicked: win.index-- }
        RowActionButton { symbol: "chevron.right"; help: qsTr("Next"); accessibilityLabel: help; enabled: win.index < win.files.length - 1; onClicked: win.index++ }
    }
    Shortcut { sequence: "Escape"; onActivated: win.close() }
    Shortcut { sequence: "Left"; onActivated: if (win.index > 0) win.index-- }
    Shortcut { sequence: "Right"; onActivated: if (win.index < win.files.length - 1) win.index++ }
}
