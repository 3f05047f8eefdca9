import QtQuick
import TessalineUI
import TessalineOnboarding
import Corvella.Onboarding
import Corvella.Slides

// What the user is here to do; the first press wins and is handed on a moment later.
Item {
    id: slide
    property var flow
    property string chosen: ""
    function choose(intent) {
        if (chosen !== "") return
        chosen = intent
        Slides.saveIntent(slide.flow, intent)
        handOver.start()
    }
    Timer {
        id: handOver
        interval: 260
        onTriggered: slide.flow.chooseIntentNamed(slide.chosen)
    }
    SlideScaffold {
        title: qsTr("What are you here to do?")
        subtitle: qsTr("It changes what Corvella asks you next. You can have all three, whichever you pick.")
        Column {
            anchors.horizontalCenter: parent.horizontalCenter
            width: Math.min(480, parent.width)
            spacing: 8
            Repeater {
                model: [
                    {id: "type", symbol: "cursor.rays", title: qsTr("Type without typing"),
                     detail: qsTr("Say it, and it lands wherever the cursor is.")},
                    {id: "keep", symbol: "waveform.badge.plus", title: qsTr("Keep what gets said"),
                     detail: qsTr("Meetings, calls, thoughts before they go.")},
                    {id: "day", symbol: "checklist", title: qsTr("Turn talk into tasks"),
                     detail: qsTr("Say what's on your mind. Get an organised list back.")}
                ]
                WideChoiceCard {
                    required property var modelData
                    objectName: "intent-" + modelData.id
                    symbol: modelData.symbol
                    title: modelData.title
                    detail: modelData.detail
                    isSelected: slide.chosen === modelData.id
                    onClicked: slide.choose(modelData.id)
                }
            }
        }
    }
}
