import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader
import Corvella.Tasks

// Kind, date, the recording's play control and the note's Space menu; the menu drops to its own line
// when the line does not fit.
Item {
    id: root
    required property NoteReaderModel model
    readonly property bool hasSpace: model.spaceName.length > 0
    readonly property bool stacked: items.implicitWidth + (hasSpace ? spaceDot.implicitWidth + space.implicitWidth + 16 : 0) > width
    implicitHeight: stacked && hasSpace ? items.implicitHeight + 4 + space.implicitHeight : items.implicitHeight

    component Dot: Text {
        text: "·"
        textFormat: Text.PlainText
        font.pixelSize: Typography.calloutSize
        color: Qt.rgba(Colors.secondary.r, Colors.secondary.g, Colors.secondary.b, 0.6)
        Accessible.ignored: true
    }
    component MetaText: Text {
        textFormat: Text.PlainText
        font.pixelSize: Typography.calloutSize
        color: Colors.secondary
        maximumLineCount: 1
    }

    Row {
        id: items
        spacing: 8
        Row {
            spacing: 4
            Symbol { anchors.verticalCenter: parent.verticalCenter; name: root.model.kindSymbol; size: 13; color: Colors.secondary }
            MetaText { objectName: "metaKind"; text: root.model.kindTitle }
        }
        Dot {}
        MetaText { objectName: "metaDate"; text: root.model.dateText }
        Dot { visible: root.model.hasRecording }
        PressButton {
            objectName: "playControl"
            visible: root.model.hasRecording
            anchors.verticalCenter: parent.verticalCenter
            Accessible.name: root.model.isPlaying ? qsTr("Pause") : qsTr("Play")
            hoverEnabled: true
            C.ToolTip.visible: hovered
            C.ToolTip.text: root.model.isPlaying ? qsTr("Pause") : qsTr("Play this recording")
            contentItem: Row {
                spacing: 4
                readonly property color tint: root.model.isPlaying ? Colors.amber : Colors.secondary
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: root.model.isPlaying ? "pause.fill" : "play.fill"; size: 12; color: parent.tint }
                Text {
                    objectName: "playTime"
                    anchors.verticalCenter: parent.verticalCenter
                    text: root.model.timeText
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    color: parent.tint
                }
            }
            onClicked: root.model.togglePlayback()
        }
    }
    Dot {
        id: spaceDot
        visible: root.hasSpace && !root.stacked
        x: items.implicitWidth + 8
        anchors.verticalCenter: items.verticalCenter
    }
    // One menu that moves: beside the items after the dot, or on a line of its own.
    SpaceMenu {
        id: space
        visible: root.hasSpace
        library: root.model.library
        noteID: root.model.noteID
        x: root.stacked ? 0 : spaceDot.x + spaceDot.implicitWidth + 8
        y: root.stacked ? items.implicitHeight + 4 : (items.implicitHeight - height) / 2
    }
}
