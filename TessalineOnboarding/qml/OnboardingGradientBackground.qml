import QtQuick
import TessalineUI

// The soft shifting wash behind the slides: three glows that close in on the middle as the
// stages advance, under a veil that thickens. Decorative only.
Item {
    id: root
    property string stage: "opening"
    property real intensity: 1
    property real overlayOpacity: -1  // negative: the stage's own veil
    Accessible.ignored: true
    opacity: intensity

    readonly property var stages: ({
        opening: {secondary: [0.70, 0.88], primary: [0.30, 0.12], glow: [0.50, 0.50], overlay: 0.52},
        early: {secondary: [0.65, 0.83], primary: [0.35, 0.17], glow: [0.55, 0.45], overlay: 0.70},
        middle: {secondary: [0.75, 0.78], primary: [0.25, 0.22], glow: [0.45, 0.55], overlay: 0.70},
        late: {secondary: [0.60, 0.73], primary: [0.40, 0.27], glow: [0.50, 0.50], overlay: 0.82},
        resolved: {secondary: [0.50, 0.65], primary: [0.50, 0.35], glow: [0.50, 0.50], overlay: 0.82}
    })
    readonly property var look: stages[stage] || stages.opening
    property bool _shown: false
    property real secondaryX: 0.70
    property real secondaryY: 0.88
    property real primaryX: 0.30
    property real primaryY: 0.12
    property real glowX: 0.5
    property real glowY: 0.5
    property real animatedOverlay: 0.52

    function apply() {
        secondaryX = look.secondary[0]; secondaryY = look.secondary[1]
        primaryX = look.primary[0]; primaryY = look.primary[1]
        glowX = look.glow[0]; glowY = look.glow[1]
        animatedOverlay = look.overlay
    }
    // The first showing jumps to the stage; later changes glide.
    Component.onCompleted: { apply(); _shown = true }
    onLookChanged: if (_shown) apply()
    Behavior on secondaryX { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }
    Behavior on secondaryY { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }
    Behavior on primaryX { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }
    Behavior on primaryY { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }
    Behavior on glowX { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }
    Behavior on glowY { enabled: root._shown; FluidAnimation { spring: Motion.onboardingSlide } }

    readonly property color secondaryColour: Colors.isDark ? OnboardingDesign.palette.secondary
                                                           : OnboardingDesign.palette.secondaryLight
    onSecondaryXChanged: wash.requestPaint()
    onPrimaryXChanged: wash.requestPaint()
    onGlowXChanged: wash.requestPaint()
    onSecondaryColourChanged: wash.requestPaint()

    Canvas {
        id: wash
        anchors.fill: parent
        renderStrategy: Canvas.Cooperative
        function rgba(c, a) { return Qt.rgba(c.r, c.g, c.b, a) }
        onPaint: {
            const ctx = getContext("2d")
            const p = OnboardingDesign.palette.primary
            const s = root.secondaryColour
            ctx.clearRect(0, 0, width, height)
            const linear = ctx.createLinearGradient(0, 0, 0, height)
            linear.addColorStop(0, rgba(p, 0.5))
            linear.addColorStop(1 / 3, rgba(p, 0.2))
            linear.addColorStop(2 / 3, rgba(s, 0.2))
            linear.addColorStop(1, rgba(s, 0.5))
            ctx.fillStyle = linear
            ctx.fillRect(0, 0, width, height)
            const glows = [[root.primaryX, root.primaryY, p, 0.35, 20, 300],
                           [root.secondaryX, root.secondaryY, s, 0.35, 20, 300],
                           [root.glowX, root.glowY, s, 0.15, 50, 250]]
            for (const g of glows) {
                const x = g[0] * width, y = g[1] * height
                const radial = ctx.createRadialGradient(x, y, g[4], x, y, g[5])
                radial.addColorStop(0, rgba(g[2], g[3]))
                radial.addColorStop(1, rgba(g[2], 0))
                ctx.fillStyle = radial
                ctx.fillRect(0, 0, width, height)
            }
        }
    }
    Rectangle {
        objectName: "veil"
        anchors.fill: parent
        color: Colors.isDark ? "black" : "white"
        opacity: root.overlayOpacity >= 0 ? root.overlayOpacity : root.animatedOverlay
    }
}
