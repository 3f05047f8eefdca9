import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Slides

// The first slide: what the application does, a typing demonstration and the way in.
Item {
    id: slide
    property var flow
    property real overlayOpacity: 0

    PromiseEntrance {
        id: entrance
        Component.onCompleted: start()
        onIntroDue: Slides.playIntroSound()
    }
    Component.onCompleted: overlayOpacity = 0.52
    Component.onDestruction: entrance.cancel()
    Behavior on overlayOpacity { NumberAnimation { duration: 900; easing.type: Easing.OutQuad } }

    OnboardingGradientBackground {
        anchors.fill: parent
        stage: "opening"
        overlayOpacity: slide.overlayOpacity
    }
    MarkHalftone {
        anchors.fill: parent
        cell: 7
        angle: 15
        gain: 1.4
        axis: 0.34
        opacity: slide.overlayOpacity * 0.55
        Accessible.ignored: true
    }
    Column {
        anchors.fill: parent
        anchors.leftMargin: 40
        anchors.rightMargin: 40
        topPadding: 40 + Math.max(0, (height - 40 - 44 - heading.height - demo.height - button.height - 48) / 4)
        spacing: 24
        Column {
            id: heading
            width: parent.width
            spacing: 16
            opacity: entrance.headingShown ? 1 : 0
            Behavior on opacity { FluidAnimation { spring: Motion.entrance } }
            Image {
                anchors.horizontalCenter: parent.horizontalCenter
                source: "qrc:/Resources/CorvellaMark.svg"
                sourceSize: Qt.size(72, 72)
                width: 72
                height: 72
                fillMode: Image.PreserveAspectFit
                Accessible.ignored: true
            }
            Text {
                width: parent.width
                text: qsTr("Speak, and it types.")
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 30
                font.weight: Font.Bold
                color: Colors.primary
                Accessible.role: Accessible.Heading
                Accessible.name: text
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(420, parent.width)
                text: qsTr("Hold a key, talk, let go. Your words land wherever you were already typing, and your voice never leaves this computer.")
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                font.pixelSize: 14
                color: OnboardingDesign.textSecondary
            }
        }
        DictationDemo {
            id: demo
            anchors.horizontalCenter: parent.horizontalCenter
            words: Slides.demoWords(qsTr("Speak, and Corvella types it."))
            opacity: entrance.demoShown ? 1 : 0
            Behavior on opacity { FluidAnimation { spring: Motion.entrance } }
        }
        GlassButton {
            id: button
            objectName: "onboardingPrimary"
            anchors.horizontalCenter: parent.horizontalCenter
            text: qsTr("Set up Corvella")
            size: "extraLarge"
            color: Colors.accent
            opacity: entrance.buttonShown ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 350; easing.type: Easing.InQuad } }
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: if (slide.enabled) slide.flow.advance()
            onClicked: slide.flow.advance()
        }
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: slide.enabled
        onActivated: slide.flow.advance()
    }
}
