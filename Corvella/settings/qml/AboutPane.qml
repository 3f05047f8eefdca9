import QtQuick
import TessalineUI
import Corvella.Settings

SettingsPaneContainer {
    AboutPaneModel { id: about }
    Text {
        text: qsTr("Corvella %1").arg(SettingsEnvironment.shortVersion)
        textFormat: Text.PlainText
        font.pixelSize: Typography.caption.size
        color: Colors.secondary
    }
    SettingsGroup {
        title: qsTr("What leaves this device")
        systemImage: "hand.raised.fill"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Summaries, titles and ideas")
                subtitle: qsTr("Sends a note's text to summarise it, title it and draw ideas from it.")
                systemImage: "doc.text"
                isOn: about.sendsSummaries
                onToggled: on => about.sendsSummaries = on
            }
            SettingsToggleRow {
                title: qsTr("Questions you ask")
                subtitle: qsTr("Sends your question with the passages of your notes it draws on.")
                systemImage: "bubble.left.and.bubble.right"
                isOn: about.sendsQuestions
                onToggled: on => about.sendsQuestions = on
            }
            SettingsToggleRow {
                title: qsTr("Tasks and your day")
                subtitle: qsTr("Sends a note's text to find its tasks, and your list to plan the day.")
                systemImage: "checklist"
                isOn: about.sendsTasks
                onToggled: on => about.sendsTasks = on
            }
        }
        footer: qsTr("Nothing is sent until you turn it on here. Rewriting dictation has its own switch, under Rewriting.")
    }
}
