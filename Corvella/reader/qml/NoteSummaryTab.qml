import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The summary area (being written, invitation, or the summary), then its failure notice.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 24

    // Shown while a summary is written: a card with a pulsing sparkle.
    Rectangle {
        objectName: "summaryGenerating"
        visible: root.model.summaryArea === "generating"
        width: parent.width
        height: visible ? 72 : 0
        radius: 14
        color: Colors.cardSurface
        border.color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.35)
        Row {
            anchors.verticalCenter: parent.verticalCenter
            x: 20
            spacing: 12
            Rectangle {
                width: 32; height: 32; radius: 16
                color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.14)
                Symbol {
                    id: sparkle
                    anchors.centerIn: parent
                    name: "sparkles"; size: 15; color: Colors.accent
                    SequentialAnimation on opacity {
                        running: sparkle.visible && !Motion.prefersReducedMotion
                        loops: Animation.Infinite
                        NumberAnimation { to: 0.35; duration: 700; easing.type: Easing.InOutSine }
                        NumberAnimation { to: 1; duration: 700; easing.type: Easing.InOutSine }
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Writing a summary…")
                textFormat: Text.PlainText
                font.pixelSize: 14
                color: Colors.secondary
            }
        }
    }

    Column {
        visible: root.model.summaryArea === "empty"
        width: parent.width
        spacing: 16
        topPadding: 8
        Text {
            objectName: "emptySummary"
            width: parent.width
            text: root.model.emptySummaryText
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 14
            color: Colors.secondary
        }
        C.Button {
            objectName: "summarise"
            visible: root.model.canSummarise
            enabled: !root.model.isBusy
            text: qsTr("Summarise")
            highlighted: true
            onClicked: root.model.summarise()
        }
    }

    Column {
        visible: root.model.summaryArea === "summary"
        width: parent.width
        spacing: 24
        Column {
            visible: root.model.overview.length > 0
            width: parent.width
            spacing: 10
            Text { text: qsTr("Overview"); textFormat: Text.PlainText; font.pixelSize: 17; font.weight: Font.DemiBold; color: Colors.primary; Accessible.role: Accessible.Heading }
            TextEdit {
                objectName: "overview"
                width: parent.width
                text: root.model.overview
                textFormat: TextEdit.PlainText
                readOnly: true
                selectByMouse: true
                wrapMode: TextEdit.Wrap
                font.pixelSize: 14
                color: Colors.primary
            }
        }
        NoteBulletBlock { width: parent.width; title: qsTr("Key points"); items: root.model.keyPoints; headingSize: 17 }
        Text {
            visible: root.model.isStale
            width: parent.width
            text: qsTr("This note has changed since the summary was written.")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font.pixelSize: 12
            color: Colors.secondary
        }
        ReaderTextButton {
            objectName: "summariseAgain"
            symbol: "sparkles"
            title: qsTr("Summarise again")
            enabled: !root.model.isBusy
            onClicked: root.model.summarise()
        }
    }

    FailureNote {
        width: parent.width
        message: root.model.summaryFailure
        onDismissed: root.model.dismissFailure("summary")
    }
    NoteBriefSection { width: parent.width; model: root.model }
}
