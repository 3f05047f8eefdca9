import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// Typing into other applications needs the display's key and text services. Nothing can be switched
// on here: the slide says what it needs, watches for it and moves on by itself once it answers.
Item {
    id: slide
    property var flow
    readonly property bool granted: flow.accessibility === 2
    readonly property var copy: ({
        explanation: qsTr("Corvella types through the display's key and text services. This screen moves on by itself once they answer."),
        helper: qsTr("They come with an X11 session; a session without them cannot take typing from other apps."),
        deniedHelper: qsTr("They come with an X11 session; a session without them cannot take typing from other apps."),
        grantedTitle: qsTr("Accessibility on"),
        requestTitle: qsTr("Check again"),
        deniedTitle: qsTr("Check again")
    })

    AccessibilityWatch {
        id: watch
        flow: slide.flow
        Component.onCompleted: start()
    }
    Component.onDestruction: watch.cancel()

    SlideScaffold {
        title: qsTr("So Corvella can type for you")
        subtitle: qsTr("Typing into other apps needs the display's key and text services.")
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, parent.width)
            spacing: 24
            PermissionCard {
                anchors.horizontalCenter: parent.horizontalCenter
                state: slide.flow.accessibility
                copy: slide.copy
                onRequested: { watch.cancel(); watch.start() }
                onOpenSettings: { watch.cancel(); watch.start() }
            }
            Loader {
                id: demo
                anchors.horizontalCenter: parent.horizontalCenter
                // Kept while it fades out, then dropped with its loop.
                active: !slide.granted || opacity > 0
                opacity: slide.granted ? 0 : 1
                Behavior on opacity { FluidAnimation { spring: Motion.permissionReveal } }
                sourceComponent: ToggleDemo {}
            }
        }
        footer: OnboardingActionButtons {
            title: qsTr("Continue")
            isEnabled: slide.granted
            skipTitle: slide.granted ? "" : qsTr("I'll do this later")
            onContinued: slide.flow.advance()
            onSkipped: slide.flow.skipAccessibility()
        }
    }
}
