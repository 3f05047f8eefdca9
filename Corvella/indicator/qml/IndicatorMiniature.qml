import QtQuick
import TessalineUI
import TessalineVoice
import Corvella.Indicator

// The indicator scaled down to a width for previews: the app's mark on the plate inside a resting
// voice beam, as a pill 8/45 of the width tall, or as two wings around a camera housing.
Item {
    id: root
    property string material: "black"
    property real miniatureWidth: 100
    property size housing: Qt.size(0, 0)
    readonly property bool notch: housing.width > 0
    readonly property real pillHeight: miniatureWidth * 8 / 45
    readonly property real wing: Math.max(0, (miniatureWidth - housing.width) / 2)
    readonly property real wingInset: wing * 0.18
    readonly property real wingContent: wing - wingInset
    readonly property color ink: Qt.rgba(1, 1, 1, material === "glass" ? 0.6 : 1)
    readonly property real beamRadius: notch ? housing.height * 0.38 : pillHeight / 2
    width: miniatureWidth
    height: notch ? housing.height : pillHeight
    Accessible.ignored: true

    OuterShadow {
        anchors.fill: parent
        radius: root.beamRadius
        blur: root.pillHeight * 0.3
        drop: root.pillHeight * 0.12
        strength: 0.56
    }
    IndicatorSurface {
        anchors.fill: parent
        shape: root.notch ? "notch" : "rounded"
        cornerRadius: root.pillHeight / 2
        notchBottomRadius: root.housing.height * 0.38
        notchTopRadius: root.housing.height * 0.25
        material: root.material
        carries: "glyph"
        meetsBezel: root.notch
    }
    // At rest: fed with silence, it shows only its idle motion.
    VoiceBeam {
        anchors.fill: parent
        level: 0
        bands: []
        active: true
        paused: false
        processing: false
        theme: "dark"
        darkAppearance: true
        colorVariant: "colorful"
        beamType: "pill"
        colors: IndicatorColors.beam
        bandColors: IndicatorColors.bands
        reduceMotion: Motion.prefersReducedMotion
        maxFrameRate: 30
        cornerRadius: root.beamRadius
        sensitivity: 3.1
        threshold: 0.015
        attack: 0.325
        release: 0.86
        staticColors: false
        look: "glow"
        surface: ({ height: 1, curve: 1, tail: 0, tailPosition: 0.6, tailCurve: 2.4, fade: 0.2, seeThrough: false,
                    dotSize: 1, dotGap: 1, dotShape: "round", lineWidth: 1, lineGap: 1, linePattern: "rows",
                    texture: 0.6, gravity: 1 })
    }
    TintedMark {
        objectName: "miniatureMark"
        readonly property real markHeight: root.notch ? Math.min(root.wingContent * 0.4, root.housing.height * 0.5)
                                                      : root.pillHeight * 0.44
        x: root.notch ? root.wingInset + (root.wingContent - width) / 2 : (root.width - width) / 2
        y: (root.height - height) / 2
        height: markHeight
        width: markHeight * implicitWidth / implicitHeight
        visible: markHeight > 0
        color: root.ink
    }
    // The camera housing itself, over the wings.
    IndicatorSurface {
        visible: root.notch
        anchors.horizontalCenter: parent.horizontalCenter
        width: root.housing.width
        height: root.housing.height
        shape: "notch"
        notchBottomRadius: root.housing.height * 0.3
        notchTopRadius: 0
        material: "black"
        meetsBezel: true
    }
}
