import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Slides

// Words appearing one by one in a field while a listening pill hangs under it; it loops.
Item {
    id: demo
    property var words: []
    implicitWidth: 380
    implicitHeight: 96 + pill.height - 18
    Accessible.ignored: true

    DictationDemoTimeline {
        id: timeline
        wordCount: demo.words.length
        Component.onCompleted: start()
        Component.onDestruction: stop()
    }

    OnboardingCard {
        id: field
        width: 380
        height: 96
        Row {
            x: 20
            y: 20
            spacing: 6
            Repeater {
                model: demo.words
                Text {
                    required property string modelData
                    required property int index
                    readonly property bool shown: index < timeline.visibleWords
                    text: modelData
                    textFormat: Text.PlainText
                    font.pixelSize: 17
                    color: Colors.primary
                    opacity: shown ? 1 : 0
                    visible: opacity > 0
                    transform: Translate { y: (shown || Motion.prefersReducedMotion) ? 0 : 7 }
                    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
                }
            }
            Rectangle {
                width: 2
                height: 20
                radius: 1
                color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.75)
                SequentialAnimation on opacity {
                    running: !Motion.prefersReducedMotion
                    loops: Animation.Infinite
                    NumberAnimation { to: 0.15; duration: 550; easing.type: Easing.InOutQuad }
                    NumberAnimation { to: 1; duration: 550; easing.type: Easing.InOutQuad }
                }
            }
        }
    }
    Rectangle {
        id: pill
        anchors.horizontalCenter: parent.horizontalCenter
        y: field.height - 18  // hangs into the field
        width: pillRow.implicitWidth + 24
        height: pillRow.implicitHeight + 16
        radius: height / 2
        color: Colors.isDark ? Qt.rgba(0.2, 0.2, 0.22, 0.95) : Qt.rgba(0.97, 0.97, 0.98, 0.95)
        border.width: 0.5
        border.color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.2)
        opacity: timeline.isListening ? 1 : 0
        scale: timeline.isListening || Motion.prefersReducedMotion ? 1 : 0.9
        transformOrigin: Item.Top
        Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Row {
            id: pillRow
            anchors.centerIn: parent
            spacing: 10
            Symbol { name: "mic.fill"; size: 13; color: Colors.accent; anchors.verticalCenter: parent.verticalCenter }
            Row {
                id: bars
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                height: 18
                property real t: 0
                Timer {
                    interval: 33
                    repeat: true
                    running: timeline.isListening && !Motion.prefersReducedMotion && pill.visible
                    onTriggered: bars.t = Date.now() / 1000
                }
                Repeater {
                    model: 11
                    Rectangle {
                        required property int index
                        anchors.verticalCenter: parent.verticalCenter
                        width: 3
                        radius: 1.5
                        color: Qt.rgba(Colors.accent.r, Colors.accent.g, Colors.accent.b, 0.85)
                        height: timeline.isListening ? Slides.barHeight(index, true, bars.t) : 3
                    }
                }
            }
        }
    }
}
