import QtQuick
import QtQuick.Layouts
import TessalineUI
import Corvella.Ask

// The Ask pane of the library window's inspector: the header, the welcome or the conversation, and
// the composer. It asks about the open note, or across the library when none is open.
Rectangle {
    id: root
    objectName: "assistantPane"
    // The library window's context (set by the window when it loads the pane).
    property var library
    readonly property var pane: host.model
    color: Colors.canvas

    AssistantPaneHost {
        id: host
        window: root.library ? root.library : null
    }

    Rectangle {
        anchors { left: parent.left; top: parent.top; bottom: parent.bottom }
        width: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }

    ColumnLayout {
        anchors.fill: parent
        visible: root.pane !== null
        spacing: 0

        CorvellaAskHeader {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            subtitle: root.pane ? root.pane.subtitle : ""
            canClear: root.pane ? root.pane.canClear : false
            onClear: root.pane.clearConversation()
        }

        AssistantScroll {
            objectName: "askWelcome"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.pane ? root.pane.isEmpty : false
            alignment: Qt.AlignBottom
            CorvellaAskWelcome {
                x: 16
                width: parent.width - 32
                title: root.pane ? root.pane.welcomeTitle : ""
                text: host.noServer.length > 0 ? host.noServer : root.pane ? root.pane.welcomeText : ""
                suggestions: root.pane && host.noServer.length === 0 ? root.pane.suggestions : []
                onPick: question => root.pane.ask(question)
            }
        }

        AssistantScroll {
            objectName: "askExchanges"
            Layout.fillWidth: true
            Layout.fillHeight: true
            visible: root.pane ? !root.pane.isEmpty : false
            alignment: Qt.AlignBottom
            Column {
                x: 16
                width: parent.width - 32
                spacing: 24
                Repeater {
                    model: root.pane
                    delegate: CorvellaAskExchange {
                        id: exchange
                        required property string exchangeId
                        width: parent.width
                        // A new row slides in from 8 points above while it fades in; only the fade under
                        // reduced motion.
                        property real slide: Motion.prefersReducedMotion ? 0 : -8
                        transform: Translate { y: exchange.slide }
                        opacity: 0
                        Component.onCompleted: { opacity = 1; slide = 0 }
                        Behavior on opacity { FluidAnimation { spring: Motion.make(0.4, 0.88) } }
                        Behavior on slide { FluidAnimation { spring: Motion.make(0.4, 0.88) } }
                        onOpen: noteId => root.pane.openSource(noteId)
                        onRetry: root.pane.retry(exchangeId)
                    }
                }
            }
        }

        AssistantComposer {
            objectName: "askComposer"
            visible: host.noServer.length === 0
            Layout.fillWidth: true
            pane: root.pane
        }
    }
}
