import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Brief

// The live brief's dark card: the kind of call and its menu, the status line, the card of the moment,
// and the list (aim, stage content, answered points, notice). `brief` is the BriefOverlayModel, `panel`
// the window that sizes and moves with it.
Item {
    id: root
    required property var brief
    property var panel: null
    readonly property bool reduceMotion: Motion.prefersReducedMotion
    property bool reduceTransparency: false
    property bool showsCovered: false
    property bool isShowing: false
    property bool menuOpen: false
    onMenuOpenChanged: reportHeight()
    readonly property bool isHovered: hover.hovered
    readonly property bool isRaised: isHovered || reduceTransparency || hasLive || hasCue
    readonly property bool hasLive: brief.live.lines !== undefined
    readonly property bool hasCue: brief.cue.say !== undefined
    readonly property real gentle: reduceMotion ? 0 : 400
    width: 400
    implicitHeight: card.height + 70

    function reportHeight() {
        if (!panel) return
        const menuBottom = menuOpen ? kindMenu.y + kindMenu.height - card.y : 0
        panel.fitHeight(Math.max(card.height, menuBottom))
    }
    Component.onCompleted: { isShowing = true; reportHeight() }

    OuterShadow {
        x: card.x; y: card.y; width: card.width; height: card.height
        radius: 14
    }

    Rectangle {
        id: card
        x: 34
        y: 28
        width: 332
        height: column.implicitHeight
        radius: 14
        clip: true
        color: Qt.rgba(0.08, 0.08, 0.09, root.isRaised ? 0.92 : 0.78)
        border.width: 1
        border.color: BriefPalette.white10
        scale: root.isShowing || root.reduceMotion ? 1 : 0.95
        transformOrigin: Item.Top
        opacity: root.isShowing || root.reduceMotion ? 1 : 0
        onHeightChanged: root.reportHeight()
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.InOutQuad } }
        Behavior on scale { NumberAnimation { duration: root.gentle; easing.type: Easing.OutCubic } }
        Behavior on opacity { NumberAnimation { duration: root.gentle } }
        Behavior on height { NumberAnimation { duration: root.gentle; easing.type: Easing.OutCubic } }

        HoverHandler { id: hover }
        DragHandler {
            target: null
            dragThreshold: 3
            onTranslationChanged: if (active && root.panel) root.panel.dragMoved(translation.x, translation.y)
            onActiveChanged: if (!active && root.panel) root.panel.dragEnded()
        }

        Column {
            id: column
            width: parent.width

            Item {
                id: header
                width: parent.width
                height: headerRow.implicitHeight + 20
                Row {
                    id: headerRow
                    x: 12
                    y: 10
                    width: parent.width - 20
                    spacing: 8
                    Rectangle {
                        id: badge
                        width: 26; height: 26; radius: 6
                        color: Qt.rgba(BriefPalette.blue.r, BriefPalette.blue.g, BriefPalette.blue.b, 0.16)
                        anchors.verticalCenter: parent.verticalCenter
                        Accessible.role: Accessible.ButtonMenu
                        Accessible.name: qsTr("Call details")
                        Symbol {
                            anchors.centerIn: parent
                            name: root.brief.kindSymbol
                            size: 13
                            color: BriefPalette.blue
                        }
                        MouseArea {
                            id: badgeArea
                            anchors.fill: parent
                            hoverEnabled: true
                            onClicked: root.menuOpen = !root.menuOpen
                        }
                        ToolTip.visible: badgeArea.containsMouse && !root.menuOpen
                        ToolTip.text: qsTr("Change who the call is with or what it is for")
                        ToolTip.delay: 600
                    }
                    Column {
                        width: headerRow.width - badge.width - buttons.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        Text {
                            width: parent.width
                            text: root.brief.kindTitle
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            font.pixelSize: 13
                            font.weight: Font.DemiBold
                            color: BriefPalette.white
                        }
                        Text {
                            width: parent.width
                            text: root.brief.statusLine
                            elide: Text.ElideRight
                            font.pixelSize: 11
                            color: BriefPalette.white55
                        }
                    }
                    Row {
                        id: buttons
                        spacing: 8
                        anchors.verticalCenter: parent.verticalCenter
                        BriefAskButton {
                            visible: root.brief.showsAsk
                            help: qsTr("Ask for a suggestion now")
                            onClicked: root.brief.readNow()
                        }
                        BriefIconButton {
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: root.brief.isCollapsed ? "chevron.down" : "chevron.up"
                            help: root.brief.isCollapsed ? qsTr("Open the list") : qsTr("Fold the list away")
                            onClicked: root.brief.toggleCollapsed()
                        }
                        BriefIconButton {
                            anchors.verticalCenter: parent.verticalCenter
                            systemImage: "xmark"
                            help: qsTr("Stop coaching this call")
                            onClicked: root.brief.close()
                        }
                    }
                }
            }

            // The hairline, with the travelling line over it while a reading is out.
            Item {
                width: parent.width
                height: 1
                clip: true
                Rectangle { anchors.fill: parent; color: BriefPalette.white10 }
                Loader {
                    active: root.brief.isThinking && !root.reduceMotion
                    sourceComponent: TravellingLine { trackWidth: 332 }
                }
            }

            // The card of the moment: the live line wins over a cue, a cue over the quiet card.
            Loader {
                width: parent.width
                active: root.hasLive || root.hasCue || root.brief.nothingNow
                sourceComponent: root.hasLive ? liveCard : root.hasCue ? cueCard : quietCard
            }

            Column {
                id: list
                visible: !root.brief.isCollapsed
                x: 12
                width: parent.width - 24
                spacing: 10
                topPadding: 10
                bottomPadding: 12

                Text {
                    visible: root.brief.aimLine.length > 0
                    width: parent.width
                    text: root.brief.aimLine
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    font.pixelSize: 12
                    color: BriefPalette.white85
                }

                // The stage's content.
                Column {
                    visible: root.brief.stage === "off" || root.brief.stage === "listening"
                    width: parent.width
                    spacing: 6
                    Row {
                        spacing: 6
                        BreathingDots { anchors.verticalCenter: parent.verticalCenter }
                        Text { text: qsTr("Working out what this call is"); font.pixelSize: 13; color: BriefPalette.white }
                    }
                    Text {
                        text: qsTr("The first questions arrive about half a minute in.")
                        font.pixelSize: 11
                        color: BriefPalette.white55
                    }
                }
                Column {
                    visible: root.brief.stage === "live" && root.brief.openPoints.length > 0
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.brief.openPoints
                        Row {
                            required property var modelData
                            spacing: 8
                            width: parent.width
                            Rectangle {
                                y: 4
                                width: 8; height: 8; radius: 4
                                color: "transparent"
                                border.width: 1.2
                                border.color: Qt.rgba(BriefPalette.blue.r, BriefPalette.blue.g, BriefPalette.blue.b, 0.6)
                            }
                            Text {
                                width: parent.width - 16
                                text: modelData.text
                                textFormat: Text.PlainText
                                wrapMode: Text.Wrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                font.pixelSize: 13
                                color: BriefPalette.white
                            }
                        }
                    }
                }
                Row {
                    visible: root.brief.stage === "rating"
                    spacing: 6
                    BreathingDots { anchors.verticalCenter: parent.verticalCenter }
                    Text { text: qsTr("Reading the whole conversation back"); font.pixelSize: 13; color: BriefPalette.white }
                }
                Text {
                    visible: root.brief.stage === "failed"
                    width: parent.width
                    text: root.brief.failureMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: BriefPalette.white85
                }
                Loader {
                    active: root.brief.stage === "rated"
                    width: parent.width
                    sourceComponent: BriefDebriefView { debrief: root.brief.debrief }
                }

                // The answered points.
                Column {
                    visible: root.brief.stage === "live" && root.brief.coveredPoints.length > 0
                    width: parent.width
                    spacing: 8
                    Rectangle {
                        visible: root.brief.openPoints.length > 0
                        width: parent.width; height: 1
                        color: BriefPalette.white10
                    }
                    Item {
                        width: parent.width
                        height: toggleRow.implicitHeight
                        Row {
                            id: toggleRow
                            spacing: 4
                            Text {
                                text: qsTr("%n answered", "", root.brief.coveredPoints.length)
                                font.pixelSize: 11
                                font.weight: Font.Medium
                                color: BriefPalette.white85
                            }
                            Symbol {
                                anchors.verticalCenter: parent.verticalCenter
                                name: "chevron.right"
                                size: 8
                                color: BriefPalette.white34
                                rotation: root.showsCovered ? 90 : 0
                                Behavior on rotation { NumberAnimation { duration: root.gentle } }
                            }
                        }
                        MouseArea { anchors.fill: parent; onClicked: root.showsCovered = !root.showsCovered }
                    }
                    Column {
                        visible: root.showsCovered
                        width: parent.width
                        spacing: 6
                        Repeater {
                            model: root.brief.coveredPoints
                            CoveredRow {
                                required property var modelData
                                width: parent.width
                                text: modelData.text
                                quote: modelData.quote
                                time: modelData.time
                            }
                        }
                    }
                }

                Text {
                    visible: root.brief.notice.length > 0
                    width: parent.width
                    text: root.brief.notice
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 11
                    color: Qt.rgba(BriefPalette.sand.r, BriefPalette.sand.g, BriefPalette.sand.b, 0.85)
                }
            }
        }
    }

    // The kind menu: who the call is with, then what it is for; the current ones carry a check.
    MouseArea {
        anchors.fill: parent
        visible: root.menuOpen
        onClicked: root.menuOpen = false
    }
    Rectangle {
        id: kindMenu
        visible: root.menuOpen
        x: card.x + 12
        y: card.y + header.height - 4
        width: 236
        height: menuColumn.implicitHeight + 12
        radius: 8
        color: Qt.rgba(0.15, 0.15, 0.16, 0.98)
        border.width: 1
        border.color: BriefPalette.white10
        Column {
            id: menuColumn
            x: 6
            y: 6
            width: parent.width - 12
            Repeater {
                model: [
                    { title: qsTr("Who is it with"), rows: root.brief.whoOptions, who: true },
                    { title: qsTr("What is it for"), rows: root.brief.purposeOptions, who: false }
                ]
                Column {
                    id: section
                    required property var modelData
                    width: menuColumn.width
                    Text {
                        leftPadding: 6
                        topPadding: 4
                        bottomPadding: 2
                        text: section.modelData.title
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        color: BriefPalette.white55
                    }
                    Repeater {
                        model: section.modelData.rows
                        Rectangle {
                            id: row
                            required property var modelData
                            width: menuColumn.width
                            height: 22
                            radius: 4
                            color: rowArea.containsMouse ? Qt.rgba(BriefPalette.blue.r, BriefPalette.blue.g, BriefPalette.blue.b, 0.8) : "transparent"
                            Row {
                                x: 6
                                spacing: 6
                                anchors.verticalCenter: parent.verticalCenter
                                Symbol { name: row.modelData.symbol; size: 11; color: BriefPalette.white; anchors.verticalCenter: parent.verticalCenter }
                                Text { text: row.modelData.title; textFormat: Text.PlainText; font.pixelSize: 12; color: BriefPalette.white }
                            }
                            MouseArea {
                                id: rowArea
                                anchors.fill: parent
                                hoverEnabled: true
                                onClicked: {
                                    if (section.modelData.who) root.brief.chooseWho(row.modelData.raw)
                                    else root.brief.choosePurpose(row.modelData.raw)
                                    root.menuOpen = false
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: liveCard
        Rectangle {
            width: 332
            height: liveColumn.implicitHeight + 18
            color: Qt.rgba(BriefPalette.blue.r, BriefPalette.blue.g, BriefPalette.blue.b, 0.08)
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: BriefPalette.white10 }
            Column {
                id: liveColumn
                x: 12; y: 8
                width: parent.width - 24
                spacing: 4
                Row {
                    width: parent.width
                    Text {
                        width: parent.width - 20
                        text: (root.brief.live.label || "").toUpperCase()
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.letterSpacing: 0.4
                        color: BriefPalette.blue
                    }
                    BriefIconButton { systemImage: "xmark"; help: qsTr("Hide this"); onClicked: root.brief.hideCard() }
                }
                Repeater {
                    model: root.brief.live.lines || []
                    Text {
                        required property string modelData
                        width: parent.width
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                        color: BriefPalette.white
                    }
                }
            }
        }
    }
    Component {
        id: cueCard
        Rectangle {
            width: 332
            height: cueColumn.implicitHeight + 18
            color: Qt.rgba(BriefPalette.sand.r, BriefPalette.sand.g, BriefPalette.sand.b, 0.08)
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: BriefPalette.white10 }
            Column {
                id: cueColumn
                x: 12; y: 8
                width: parent.width - 24
                spacing: 4
                Row {
                    width: parent.width
                    spacing: 6
                    Symbol { name: "text.bubble.fill"; size: 11; color: BriefPalette.sand; anchors.verticalCenter: parent.verticalCenter }
                    Text {
                        width: parent.width - 46
                        text: (root.brief.cue.headline || "").toUpperCase()
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.weight: Font.Medium
                        font.letterSpacing: 0.4
                        color: BriefPalette.sand
                    }
                    BriefIconButton { systemImage: "xmark"; help: qsTr("Hide this"); onClicked: root.brief.hideCard() }
                }
                Text {
                    width: parent.width
                    text: root.brief.cue.say || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    color: BriefPalette.white
                }
                Text {
                    visible: (root.brief.cue.next || "").length > 0
                    width: parent.width
                    text: root.brief.cue.next || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 12
                    color: BriefPalette.white85
                }
            }
        }
    }
    Component {
        id: quietCard
        Rectangle {
            width: 332
            height: quietText.implicitHeight + 16
            color: "transparent"
            Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 1; color: BriefPalette.white10 }
            Text {
                id: quietText
                x: 12; y: 8
                text: qsTr("Nothing to add right now")
                font.pixelSize: 13
                font.weight: Font.Medium
                color: BriefPalette.white85
            }
        }
    }
}
