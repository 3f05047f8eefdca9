import QtQuick
import QtQuick.Controls
import TessalineUI

// A slide's button that moves on (Return presses it), with an optional quieter skip under it.
Column {
    id: root
    property string title: ""
    property bool isEnabled: true
    property string skipTitle: ""
    property bool hasSkip: skipTitle !== ""
    signal continued()
    signal skipped()
    spacing: 10

    property bool _appeared: false
    Component.onCompleted: _appeared = true

    GlassButton {
        id: primaryButton
        objectName: "onboardingPrimary"
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.title
        size: "extraLarge"
        color: OnboardingDesign.palette.primary
        enabled: root.isEnabled
        opacity: root.isEnabled ? 1 : 0.4
        Behavior on opacity { enabled: root._appeared; FluidAnimation { spring: Motion.gentleSpring } }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (enabled) root.continued()
        onClicked: root.continued()
    }
    Shortcut {
        sequences: ["Return", "Enter"]
        enabled: root.isEnabled && root.enabled && root.visible
        onActivated: root.continued()
    }
    AbstractButton {
        id: skipButton
        objectName: "onboardingSkip"
        visible: root.hasSkip
        anchors.horizontalCenter: parent.horizontalCenter
        text: root.skipTitle
        contentItem: Text {
            text: skipButton.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.secondary
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: root.skipped()
        onClicked: root.skipped()
    }
}
