import QtQuick
import TessalineUI
import TessalineOnboarding

// The window's root: the slide of the flow's step over the background, with the progress dots and,
// while models download, their progress at the bottom.
Item {
    id: root
    property var flow
    width: OnboardingDesign.windowWidth
    height: OnboardingDesign.windowHeight
    clip: true

    readonly property var stages: ({intent: "early", key: "early", language: "early", translation: "middle",
                                     microphone: "middle", accessibility: "late", tryIt: "late", notes: "late",
                                     capture: "late", features: "late", done: "resolved"})
    readonly property var slideNames: ({promise: "PromiseSlide", intent: "IntentSlide", key: "KeySlide",
                                        language: "LanguageSlide", translation: "TranslationSlide",
                                        microphone: "MicrophoneSlide", accessibility: "AccessibilitySlide",
                                        tryIt: "TrySlide", notes: "NotesSlide", capture: "CaptureSlide",
                                        features: "FeaturesSlide", done: "DoneSlide"})
    readonly property string stepName: flow ? flow.stepName : "promise"
    readonly property bool showsModelProgress: stepName !== "language" && stepName !== "tryIt" && !!flow
                                               && (flow.modelPhase === "downloading" || flow.modelPhase === "preparing")
    property Item currentSlide: null

    OnboardingPalette {
        id: applicationPalette
        primary: Colors.accent
        secondary: Qt.rgba(92 / 255, 87 / 255, 47 / 255, 1)
        secondaryLight: Qt.rgba(223 / 255, 218 / 255, 174 / 255, 1)
        affirmative: Qt.rgba(71 / 255, 170 / 255, 98 / 255, 1)
    }
    Component.onCompleted: {
        OnboardingDesign.palette = applicationPalette
        if (flow && !currentSlide) showSlide()
    }
    onFlowChanged: if (flow && !currentSlide) showSlide()
    Component.onDestruction: if (flow) flow.tearDown()

    OnboardingGradientBackground {
        anchors.fill: parent
        stage: root.stages[root.stepName] || "early"
        opacity: root.stepName === "promise" ? 0 : 1
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
    }

    Item {
        id: slides
        anchors.fill: parent
    }

    Connections {
        target: root.flow
        function onRevisionChanged() { Qt.callLater(root.showSlide) }
    }

    Component {
        id: leaving
        ParallelAnimation {
            property Item slide
            NumberAnimation { target: slide; property: "x"; to: -14; duration: 160; easing.type: Easing.OutQuad }
            NumberAnimation { target: slide; property: "opacity"; to: 0; duration: 160; easing.type: Easing.OutQuad }
            onFinished: { slide.destroy(); destroy() }
        }
    }

    function showSlide() {
        if (!flow) return
        const name = slideNames[flow.stepName]
        const component = Qt.createComponent("qrc:/Corvella/Slides/qml/" + name + ".qml")
        if (component.status !== Component.Ready) {
            console.warn("onboarding slide could not be made:", component.errorString())
            return
        }
        const isFirst = flow.stepName === "promise"
        const slide = component.createObject(slides, {flow: flow, width: Qt.binding(() => slides.width),
                                                      height: Qt.binding(() => slides.height),
                                                      z: flow.revision, opacity: 0,
                                                      x: isFirst ? 0 : OnboardingDesign.transitionOffset})
        const old = currentSlide
        currentSlide = slide
        if (old) {
            old.enabled = false
            leaving.createObject(root, {slide: old}).start()
        }
        entering.createObject(root, {slide: slide}).start()
    }
    Component {
        id: entering
        ParallelAnimation {
            property Item slide
            FluidAnimation { target: slide; property: "x"; to: 0; spring: Motion.gentleSpring }
            FluidAnimation { target: slide; property: "opacity"; to: 1; spring: Motion.gentleSpring }
            onFinished: destroy()
        }
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        anchors.bottomMargin: 16
        z: 100000
        Item {
            width: parent.width
            height: Math.max(dots.height, progress.height)
            OnboardingProgressDots {
                id: dots
                objectName: "progressDots"
                anchors.centerIn: parent
                readonly property var steps: root.flow ? root.flow.progressSteps : []
                visible: steps.indexOf(root.stepName) >= 0
                count: steps.length
                current: steps.indexOf(root.stepName)
            }
            ModelProgressRow {
                id: progress
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                flow: root.flow
                barWidth: 70
                maximumWidth: dots.x - 12  // left of the dots, never under them
                maximumLines: 3
                visible: root.showsModelProgress
            }
        }
    }
}
