import QtQuick
import TessalineUI
import Corvella.Indicator
import TessalineVoice

// The floating dictation indicator: a notice, a learned correction, or the compact (or notch)
// presentation with the voice icon, the armed badge, the live preview and the level bar.
Item {
    id: root
    required property var model
    required property var panel

    readonly property bool isLive: model.stateName === "recording" && model.isCapturing && !panel.recorderRestarting
    readonly property bool isProcessing: model.stateName === "transcribing" || model.stateName === "enhancing"
    readonly property bool isWaiting: model.stateName === "recording" && !isLive
    readonly property bool isGlass: panel.material === "glass"
    readonly property bool carriesGlyph: model.preview.length === 0 && !model.hasLearned && !model.hasNotice
    // Said while a dictation runs and the speech model is still on its way into memory.
    readonly property bool showsModelLoading: model.isModelLoading && model.stateName !== "idle" && model.preview.length === 0
    readonly property bool centresIcon: !model.hasArmed && model.preview.length === 0
    readonly property string surfaceMaterial: isGlass ? "glass" : "black"
    // The indicator is always drawn for a dark appearance.
    readonly property color accent: Colors.color("accent", Appearance.Dark)
    readonly property color accentFill: Colors.color("accentFill", Appearance.Dark)
    readonly property color inkText: Qt.rgba(1, 1, 1, 0.85)

    HoverHandler {
        enabled: root.model.hasLearned && !root.model.hasNotice
        onHoveredChanged: root.panel.setPointedAt(hovered)
    }

    Loader {
        anchors.fill: parent
        sourceComponent: root.model.hasNotice ? noticeCard
                       : root.model.hasLearned ? learnedCard
                       : root.model.hasHousing ? notchPresentation : compactPresentation
    }

    // The app's mark, lit while dictation is live, with its spoken state.
    component VoiceIcon: VoiceIconIndicator {
        objectName: "voiceIcon"
        isRecording: root.isLive
        isProcessing: root.isProcessing
        material: root.surfaceMaterial
        label: root.inkText
    }

    component Badge: Rectangle {
        objectName: "badge"
        height: 16
        width: badgeRow.implicitWidth + 8
        radius: 8
        color: Qt.rgba(1, 1, 1, 0.78)
        border.width: 0.75
        border.color: Qt.rgba(1, 1, 1, 0.7)
        Accessible.name: root.model.armedAccessibilityLabel
        Row {
            id: badgeRow
            anchors.centerIn: parent
            spacing: 2
            Symbol {
                anchors.verticalCenter: parent.verticalCenter
                name: root.model.armedSymbol
                size: 7
                color: Qt.rgba(0, 0, 0, 0.88)
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.model.armedName
                textFormat: Text.PlainText
                font.pixelSize: 10
                font.weight: Font.Bold
                maximumLineCount: 1
                elide: Text.ElideRight
                color: Qt.rgba(0, 0, 0, 0.88)
            }
        }
    }

    // The voice beam over the plate: the live level and bands while recording, the sweep after.
    // Its gain is made for the recorder's level, which ordinary speech already lifts near the top.
    component Beam: VoiceBeam {
        level: root.panel.level
        bands: root.panel.bands
        active: true
        paused: root.model.stateName === "idle"
        processing: root.isProcessing
        theme: "dark"
        darkAppearance: true
        colorVariant: "colorful"
        beamType: "pill"
        colors: IndicatorColors.beam
        bandColors: IndicatorColors.bands
        reduceMotion: root.panel.reduceMotion
        maxFrameRate: 60
        sensitivity: 0.12
        threshold: 0.015
        attack: 0.325
        release: 0.86
        staticColors: false
        look: "glow"
        surface: ({ height: 1, curve: 1, tail: 0, tailPosition: 0.6, tailCurve: 2.4, fade: 0.2, seeThrough: false,
                    dotSize: 1, dotGap: 1, dotShape: "round", lineWidth: 1, lineGap: 1, linePattern: "rows",
                    texture: 0.6, gravity: 1 })
    }

    component PreviewText: PreviewReveal {
        id: reveal
        revealed: root.model.preview.length > 0
        motion: !root.panel.reduceMotion
        height: 2 * 16
        clip: true
        Text {
            id: measure
            visible: false
            width: reveal.width
            text: root.model.preview
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.calloutSize
        }
        Text {
            objectName: "previewText"
            width: reveal.width
            anchors.bottom: parent.bottom
            // The newest words stay in view; older lines give way above a leading ellipsis.
            text: measure.lineCount > 2 ? "\u2026" + root.model.preview : root.model.preview
            textFormat: Text.PlainText
            wrapMode: Text.WordWrap
            font.pixelSize: Typography.calloutSize
            lineHeight: 16
            lineHeightMode: Text.FixedHeight
            color: root.inkText
        }
    }

    component CompactContent: Column {
        spacing: 8
        Row {
            spacing: 10
            opacity: root.isWaiting ? 0.45 : 1
            Behavior on opacity { QuickEase {} }
            // Centred, the icon and the loading words share the middle.
            Item { visible: root.centresIcon && !root.showsModelLoading; width: 14; height: 1 }
            VoiceIcon { anchors.verticalCenter: parent.verticalCenter }
            Item {
                visible: !(root.centresIcon && root.showsModelLoading)
                width: root.centresIcon ? 14 : (root.model.hasArmed || root.showsModelLoading ? 0 : 38)
                height: 1
            }
            Badge { visible: root.model.hasArmed; anchors.verticalCenter: parent.verticalCenter }
            Text {
                objectName: "modelLoading"
                visible: root.showsModelLoading && !root.model.hasArmed
                anchors.verticalCenter: parent.verticalCenter
                text: qsTr("Loading the model\u2026")
                textFormat: Text.PlainText
                font.pixelSize: 12
                color: root.inkText
            }
        }
    }

    Component {
        id: compactPresentation
        Item {
            IndicatorSurface {
                objectName: "compactSurface"
                anchors.fill: parent
                shape: "rounded"
                cornerRadius: 16
                material: root.surfaceMaterial
                carries: root.carriesGlyph ? "glyph" : "type"
            }
            // Behind the icon, badge and words, so they stay readable.
            Beam {
                objectName: "voiceBeam"
                anchors.fill: parent
                cornerRadius: 16
            }
            Column {
                anchors { fill: parent; leftMargin: 12; rightMargin: 12; topMargin: 8; bottomMargin: 8 }
                spacing: 8
                CompactContent {
                    anchors.horizontalCenter: root.centresIcon ? parent.horizontalCenter : undefined
                }
                PreviewText {
                    visible: root.model.preview.length > 0
                    width: parent.width
                }
            }
        }
    }

    Component {
        id: notchPresentation
        Item {
            readonly property real w: root.model.housingWidth
            readonly property real h: root.model.housingHeight
            readonly property real pad: 0.25 * h + 6
            IndicatorSurface {
                anchors.fill: parent
                shape: "notch"
                notchBottomRadius: root.model.preview.length > 0 ? 20 : 12
                notchTopRadius: 0.25 * parent.h
                material: root.surfaceMaterial
                carries: root.carriesGlyph ? "glyph" : "type"
                meetsBezel: true
            }
            // Behind the icon and words, as on the compact plate.
            Beam {
                anchors.fill: parent
                cornerRadius: root.model.preview.length > 0 ? 20 : 12
            }
            Column {
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.w + 2 * (parent.pad + 42 + 5)
                Row {
                    height: parent.parent.h
                    leftPadding: parent.parent.pad
                    opacity: root.isWaiting ? 0.45 : 1
                    Item {
                        width: 42
                        height: parent.height
                        Badge { visible: root.model.hasArmed; anchors.centerIn: parent; width: Math.min(implicitWidth, 42) }
                        VoiceIcon { visible: !root.model.hasArmed; anchors.centerIn: parent }
                    }
                    Item { width: root.model.housingWidth + 10; height: 1 }
                    Item { width: 42; height: 1 }
                }
                PreviewText {
                    visible: root.model.preview.length > 0
                    x: parent.parent.pad + 6
                    width: parent.width - 2 * x
                }
            }
        }
    }

    component DismissButton: PressButton {
        id: dismiss
        property var run
        visibleSize: 18
        implicitWidth: 18
        implicitHeight: 18
        Accessible.name: qsTr("Dismiss")
        background: Rectangle { radius: 9; color: Qt.rgba(1, 1, 1, 0.85 * 0.12) }
        contentItem: Item {
            Symbol { anchors.centerIn: parent; name: "xmark"; size: 8; color: root.inkText }
        }
        onClicked: if (run) run()
    }

    component CapsuleAction: PressButton {
        id: capsule
        property string title
        property real titleWidth: -1
        implicitHeight: label.implicitHeight + 8
        implicitWidth: (titleWidth > 0 ? titleWidth : label.implicitWidth + 20)
        background: Rectangle { radius: height / 2; color: root.accentFill }
        contentItem: Text {
            id: label
            text: capsule.title
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.pixelSize: Typography.calloutSize
            font.weight: Font.DemiBold
            color: "white"
        }
    }

    component LearnedPhrase: Row {
        spacing: 4
        Accessible.name: qsTr("Learned %1 as %2").arg(root.model.learnedOriginal).arg(root.model.learnedCorrected)
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.learnedOriginal
            textFormat: Text.PlainText
            font.pixelSize: 12
            maximumLineCount: 1
            color: root.inkText
        }
        Item {
            width: 10
            height: 10
            anchors.verticalCenter: parent.verticalCenter
            Symbol { anchors.centerIn: parent; name: "arrow.right"; size: 8; color: root.inkText }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.model.learnedCorrected
            textFormat: Text.PlainText
            font.pixelSize: 12
            font.weight: Font.DemiBold
            maximumLineCount: 1
            color: "white"
        }
    }

    Component {
        id: learnedCard
        Item {
            objectName: "learnedCard"
            TapHandler { onTapped: root.model.runDismissLearned() }
            IndicatorSurface {
                anchors.fill: parent
                shape: "rounded"
                cornerRadius: 16
                material: root.surfaceMaterial
                carries: "type"
            }
            Row {
                anchors { left: parent.left; leftMargin: 12; verticalCenter: parent.verticalCenter }
                spacing: 8
                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Symbol { anchors.centerIn: parent; name: "character.book.closed.fill"; size: 14; color: root.accent }
                }
                LearnedPhrase { anchors.verticalCenter: parent.verticalCenter }
                CapsuleAction {
                    anchors.verticalCenter: parent.verticalCenter
                    title: qsTr("Undo")
                    titleWidth: root.panel.learnedUndoWidth
                    onClicked: root.model.runUndoLearned()
                }
                DismissButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: root.model.isPointedAt
                    run: () => root.model.runDismissLearned()
                }
            }
        }
    }

    Component {
        id: noticeCard
        Item {
            objectName: "noticeCard"
            readonly property bool hasAction: root.model.noticeAction.length > 0
            Accessible.role: Accessible.Grouping
            TapHandler { onTapped: if (!parent.hasAction) root.model.runDismissNotice() }
            IndicatorSurface {
                anchors { fill: parent; margins: 8 }
                shape: "capsule"
                material: root.surfaceMaterial
                carries: "type"
            }
            Row {
                anchors { left: parent.left; leftMargin: 20; verticalCenter: parent.verticalCenter }
                spacing: 10
                Item {
                    width: 16
                    height: 16
                    anchors.verticalCenter: parent.verticalCenter
                    Symbol { anchors.centerIn: parent; name: root.model.noticeSymbol; size: 14; color: root.accent }
                }
                Text {
                    objectName: "noticeMessage"
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(implicitWidth, root.width - 40 - (parent.parent.hasAction ? 150 : 26))
                    text: root.model.noticeMessage
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    // A notice is read whole: a long one takes more lines rather than losing its end.
                    wrapMode: Text.WordWrap
                    maximumLineCount: 3
                    lineHeight: 0.9
                    elide: Text.ElideRight
                    color: "white"
                }
                CapsuleAction {
                    objectName: "noticeAction"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: parent.parent.hasAction
                    title: root.model.noticeAction
                    onClicked: root.model.runNoticeAction()
                }
                DismissButton {
                    anchors.verticalCenter: parent.verticalCenter
                    visible: parent.parent.hasAction
                    run: () => root.model.runDismissNotice()
                }
            }
        }
    }
}
