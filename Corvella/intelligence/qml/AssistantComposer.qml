import QtQuick
import TessalineUI
import TessalineVoice
import Corvella.Ask

// The question input at the foot of the Ask pane, inside the voice beam. The beam never listens: it is
// fed silence and only shows whether an answer is being worked on.
Item {
    id: root
    property var pane
    property bool reduceMotion: Motion.prefersReducedMotion
    implicitHeight: composer.implicitHeight + 32

    AssistantPaneHost { id: beamPalette }

    VoiceBeam {
        objectName: "askBeam"
        anchors { fill: parent; margins: 16 }
        level: 0
        active: true
        paused: false
        processing: root.pane ? root.pane.isAsking : false
        theme: "auto"
        darkAppearance: Colors.isDark
        reduceMotion: root.reduceMotion
        colorVariant: "colorful"
        beamType: "default"
        cornerRadius: 14
        maxFrameRate: root.pane && root.pane.isAsking ? 60 : 30
        sensitivity: 3.1
        threshold: 0.015
        attack: 0.325
        release: 0.86
        staticColors: false
        look: "glow"
        colors: beamPalette.beamColors(Colors.isDark)
        bandColors: Colors.isDark
            ? { core: Qt.rgba(1, 1, 1, 1), above: Qt.rgba(247 / 255, 232 / 255, 114 / 255, 1),
                mid: Qt.rgba(111 / 255, 190 / 255, 1, 1), below: Qt.rgba(35 / 255, 106 / 255, 222 / 255, 1) }
            : { core: Qt.rgba(35 / 255, 106 / 255, 222 / 255, 1), above: Qt.rgba(234 / 255, 171 / 255, 5 / 255, 1),
                mid: Qt.rgba(178 / 255, 221 / 255, 1, 1), below: Qt.rgba(247 / 255, 232 / 255, 114 / 255, 1) }
    }
    CorvellaAskComposer {
        id: composer
        anchors { left: parent.left; right: parent.right; bottom: parent.bottom; margins: 16 }
        placeholder: root.pane ? root.pane.placeholder : ""
        isAsking: root.pane ? root.pane.isAsking : false
        onSend: if (root.pane && root.pane.submit(question)) question = ""
    }
    Component.onCompleted: composer.takeFocus()
}
