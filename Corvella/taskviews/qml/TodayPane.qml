import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import TessalineUI
import Corvella.Tasks

// The page on which the day gets its one commitment: yesterday's question first when it is open, else
// the focus, the small things alongside, what is due, the lists and the day's hours. Self-contained:
// it makes its own state and reads the shared tasks library.
ScrollView {
    id: root
    property alias model: today
    contentWidth: availableWidth
    clip: true

    TodayPaneModel { id: today }
    Component.onCompleted: today.appear()

    Column {
        id: page
        width: root.availableWidth - 40
        x: 20
        topPadding: 20
        bottomPadding: 20
        spacing: 28

        // Yesterday's gate replaces the whole day until it is answered.
        Column {
            objectName: "yesterdayGate"
            visible: today.phase === "gate"
            width: page.width
            spacing: 12
            SectionHeader { title: qsTr("Yesterday") }
            Card {
                Column {
                    width: parent.width
                    spacing: 16
                    Text {
                        width: parent.width
                        text: today.yesterdayOutcome
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Typography.title3Size
                        font.weight: Font.DemiBold
                        color: Colors.primary
                    }
                    Text {
                        width: parent.width
                        text: qsTr("You committed to this and never said how it went. Today starts once you have.")
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        font.pixelSize: Typography.calloutSize
                        color: Colors.secondary
                    }
                    ActionStack {
                        width: Math.min(parent.width, 280)
                        primary: qsTr("I did it")
                        primaryAction: function () { today.closeYesterday(true) }
                        secondary: qsTr("I did not")
                        secondaryAction: function () { today.closeYesterday(false) }
                    }
                }
            }
        }

        Column {
            objectName: "day"
            visible: today.phase !== "gate"
            width: page.width
            spacing: 28

            // The focus block.
            Column {
                width: parent.width
                spacing: 12
                SectionHeader { title: qsTr("Today") }

                Card {
                    objectName: "questionCard"
                    visible: today.phase === "asking" || today.phase === "thinking"
                    Column {
                        width: parent.width
                        spacing: 16
                        Column {
                            width: parent.width
                            spacing: 4
                            Text {
                                width: parent.width
                                text: qsTr("What is today for?")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Typography.title3Size
                                font.weight: Font.DemiBold
                                color: Colors.primary
                            }
                            Text {
                                text: qsTr("One thing. The day gets built around it.")
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.calloutSize
                                color: Colors.secondary
                            }
                        }
                        // Without a server the coach cannot work: say so instead of offering it.
                        Text {
                            objectName: "coachNoServer"
                            visible: today.noServer.length > 0
                            width: parent.width
                            text: today.noServer
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.calloutSize
                            color: Colors.secondary
                        }
                        Button {
                            objectName: "askCoach"
                            visible: today.noServer.length === 0
                            enabled: !today.isThinking
                            text: today.isThinking ? qsTr("Working it out…") : qsTr("Work out what today’s for")
                            icon.name: today.isThinking ? "" : "sparkles"
                            highlighted: true
                            onClicked: today.askFromButton()
                            BusyIndicator {
                                visible: today.isThinking
                                running: visible
                                width: 16
                                height: 16
                                anchors.verticalCenter: parent.verticalCenter
                                x: 6
                            }
                        }
                    }
                }

                Card {
                    objectName: "proposalCard"
                    visible: today.phase === "proposal"
                    Column {
                        width: parent.width
                        spacing: 12
                        Text {
                            width: parent.width
                            text: today.proposal.outcome || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.title3Size
                            color: Colors.primary
                        }
                        Text {
                            visible: (today.proposal.sacrifice || "").length > 0
                            width: parent.width
                            text: qsTr("Not today: ") + (today.proposal.sacrifice || "")
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.calloutSize
                            color: Colors.secondary
                        }
                        Text {
                            visible: (today.proposal.reason || "").length > 0
                            width: parent.width
                            text: today.proposal.reason || ""
                            textFormat: Text.PlainText
                            wrapMode: Text.WordWrap
                            font.pixelSize: Typography.calloutSize
                            color: Colors.secondary
                        }
                        WarningLine {
                            visible: today.proposal.joinsSeveral === true
                            text: qsTr("That is two things. One of them is today.")
                        }
                        ActionStack {
                            objectName: "proposalActions"
                            width: Math.min(parent.width, 280)
                            primary: qsTr("Commit to this")
                            primaryAction: function () { today.commitProposal() }
                            secondary: qsTr("No, I'll pick")
                            secondaryAction: function () { today.dismissProposal() }
                        }
                        CoachSentDisclosure {
                            visible: today.lastPayload.length > 0
                            width: parent.width
                            payload: today.lastPayload
                        }
                    }
                }

                Card {
                    objectName: "committedFocus"
                    visible: today.phase === "committed"
                    inset: 12
                    RowLayout {
                        width: parent.width
                        spacing: 8
                        Tick {
                            objectName: "focusTick"
                            Layout.alignment: Qt.AlignTop
                            isOn: today.focus.status === "done"
                            enabled: today.focus.status === "committed"
                            onClicked: today.closeToday(true)
                        }
                        Column {
                            Layout.fillWidth: true
                            topPadding: 8
                            bottomPadding: 8
                            spacing: 4
                            Text {
                                width: parent.width
                                text: today.focus.outcome || ""
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Typography.title3Size
                                font.strikeout: today.focus.status === "done"
                                color: Colors.primary
                            }
                            Text {
                                visible: (today.focus.sacrifice || "").length > 0
                                width: parent.width
                                text: qsTr("Not today: ") + (today.focus.sacrifice || "")
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                font.pixelSize: Typography.calloutSize
                                color: Colors.secondary
                            }
                            PressButton {
                                objectName: "wontGetToIt"
                                visible: today.focus.status === "committed"
                                topPadding: 4
                                contentItem: Text {
                                    text: qsTr("I won't get to it")
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.calloutSize
                                    color: Colors.secondary
                                }
                                Accessible.name: qsTr("I won't get to it")
                                onClicked: today.closeToday(false)
                            }
                            Text {
                                visible: today.focus.status === "done"
                                text: qsTr("Kept")
                                textFormat: Text.PlainText
                                font.pixelSize: Typography.calloutSize
                                color: Colors.secondary
                            }
                            Row {
                                objectName: "notDone"
                                visible: today.focus.status === "missed"
                                spacing: 5
                                Symbol {
                                    anchors.verticalCenter: parent.verticalCenter
                                    name: "circle.slash"
                                    size: Typography.calloutSize
                                    color: Colors.secondary
                                }
                                Text {
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: qsTr("Not done")
                                    textFormat: Text.PlainText
                                    font.pixelSize: Typography.calloutSize
                                    color: Colors.secondary
                                }
                            }
                        }
                    }
                }

                WarningLine {
                    objectName: "failureLine"
                    visible: today.failure.length > 0
                    text: today.failure
                }
                Text {
                    objectName: "keptLine"
                    visible: today.keptLine.length > 0
                    text: today.keptLine
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    color: Colors.secondary
                }
            }

            // Alongside the commitment.
            Column {
                objectName: "alongside"
                visible: today.showsAlongside
                width: parent.width
                spacing: 12
                SectionHeader {
                    title: qsTr("Alongside it")
                    count: today.supporting.length > 0 ? today.supporting.length : -1
                    ToolButton {
                        objectName: "pickMenuButton"
                        visible: today.offersPick
                        enabled: today.candidates.length > 0
                        text: qsTr("Pick something small")
                        ToolTip.visible: hovered
                        ToolTip.text: today.pickHelp
                        onClicked: pickMenu.popup()
                        Menu {
                            id: pickMenu
                            Repeater {
                                model: today.candidates
                                delegate: MenuItem {
                                    required property var modelData
                                    text: modelData.title
                                    onTriggered: today.pickSupporting(modelData.id)
                                }
                            }
                        }
                    }
                }
                Text {
                    visible: today.supporting.length === 0
                    width: parent.width
                    text: qsTr("Nothing else picked. The day is the one thing above, which is allowed.")
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Typography.calloutSize
                    color: Colors.secondary
                }
                TaskList {
                    rows: today.supporting
                    offersRemove: true
                    ticks: today.ticks
                    onToggle: (id) => today.toggleDone(id)
                    onFile: (id, bucket) => today.fileTask(id, bucket)
                    onDeleteTask: (id) => today.deleteTask(id)
                    onRemove: (id) => today.takeOffDay(id)
                }
                Text {
                    visible: today.progressLine.length > 0
                    text: today.progressLine
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    color: Colors.secondary
                }
            }

            // Due today.
            Column {
                objectName: "dueToday"
                visible: today.due.length > 0
                width: parent.width
                spacing: 12
                SectionHeader { title: qsTr("Due today"); count: today.due.length }
                TaskList {
                    rows: today.due
                    ticks: today.ticks
                    onToggle: (id) => today.toggleDone(id)
                    onFile: (id, bucket) => today.fileTask(id, bucket)
                    onDeleteTask: (id) => today.deleteTask(id)
                }
            }

            // The lists.
            Column {
                width: parent.width
                spacing: 12
                CommitField {
                    objectName: "newTaskField"
                    width: parent.width
                    prompt: qsTr("Create a task")
                    commitLabel: qsTr("Add task")
                    keepsFocusOnCommit: true
                    text: today.typed
                    onTextChanged: today.typed = text
                    onCommit: today.addTypedTask()
                }
                LanePicker {
                    lanes: today.lanes
                    selection: today.lane
                    onChose: (bucket) => today.lane = bucket
                }
                Text {
                    visible: today.laneRows.length === 0
                    text: today.laneEmptyMessage
                    textFormat: Text.PlainText
                    font.pixelSize: Typography.calloutSize
                    color: Colors.secondary
                }
                TaskList {
                    objectName: "laneList"
                    rows: today.laneRows
                    ticks: today.ticks
                    onToggle: (id) => today.toggleDone(id)
                    onFile: (id, bucket) => today.fileTask(id, bucket)
                    onDeleteTask: (id) => today.deleteTask(id)
                }
            }

            // The day's hours.
            Column {
                objectName: "dayShape"
                visible: today.showsDayShape
                width: parent.width
                spacing: 12
                SectionHeader { title: qsTr("Today's shape") }
                Text {
                    width: parent.width
                    text: today.dayShapeHint
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    font.pixelSize: Typography.calloutSize
                    color: Colors.secondary
                }
                DayTimeline {
                    objectName: "timeline"
                    width: parent.width
                    hourLabels: today.hourLabels
                    hourHeight: today.hourHeight
                    eventBoxes: today.eventBoxes
                    blockBoxes: today.blockBoxes
                    onDropped: (text, y) => today.dropOnTimeline(text, y)
                    onRemoveBlock: (id) => today.removeBlock(id)
                }
            }
        }
    }
}
