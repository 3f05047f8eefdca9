import QtQuick
import TessalineUI
import TessalineVoice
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
        height: visible ? generatingRow.implicitHeight + 32 : 0
        radius: 20
        color: Colors.cardSurface
        // The working beam, silent: it never reacts to sound, only shows that the summary is under way.
        VoiceBeam {
            objectName: "summaryBeam"
            anchors.fill: parent
            visible: parent.visible
            active: true
            processing: true
            paused: false
            level: 0
            bands: []
            theme: "auto"
            darkAppearance: Colors.isDark
            colorVariant: "colorful"
            beamType: "default"
            look: "glow"
            reduceMotion: Motion.prefersReducedMotion
            maxFrameRate: 60
            cornerRadius: 20
            sensitivity: 3.1
            threshold: 0.015
            attack: 0.325
            release: 0.86
            staticColors: false
            colors: root.model.beamColors(Colors.isDark)
            bandColors: Colors.isDark
                ? { "core": "#FFFFFF", "above": "#F7E872", "mid": "#6FBEFF", "below": "#236ADE" }
                : { "core": "#236ADE", "above": "#EAAB05", "mid": "#B2DDFF", "below": "#F7E872" }
            surface: ({ "height": 1, "curve": 1, "tail": 0, "tailPosition": 0.6, "tailCurve": 2.4, "fade": 0.2,
                        "seeThrough": false, "dotSize": 1, "dotGap": 1, "dotShape": "round", "lineWidth": 1,
                        "lineGap": 1, "linePattern": "rows", "texture": 0.6, "gravity": 1 })
        }
        Row {
            id: generatingRow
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
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: root.width - 20 - 32 - 12 - 28
                spacing: 4
                Text {
                    width: parent.width
                    text: qsTr("Writing your summary…")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: Colors.primary
                }
                Text {
                    width: parent.width
                    text: qsTr("It lands here when it's ready. You can close the note in the meantime.")
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 13
                    color: Colors.secondary
                }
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
        CorvellaButtonShape {
            objectName: "summarise"
            visible: root.model.canSummarise
            enabled: !root.model.isBusy
            prominent: true
            text: qsTr("Summarise")
            Accessible.name: text
            contentItem: Row {
                spacing: 6
                Symbol { anchors.verticalCenter: parent.verticalCenter; name: "sparkles"; size: 13; color: "white" }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: qsTr("Summarise")
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.bodySize
                    font.weight: Font.DemiBold
                    color: "white"
                }
            }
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
            visible: root.model.noServer.length === 0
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
    NoteIdeasSection { width: parent.width; model: root.model }
}
