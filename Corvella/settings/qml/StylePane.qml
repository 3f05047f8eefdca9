import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// The tone of rewritten dictation per kind of app, the apps of each kind, and the clean-up level.
SettingsPaneContainer {
    id: pane
    StyleModel { id: style }
    SettingValue { id: rewriting; key: "enhancement_enabled"; defaultValue: false }
    SettingValue { id: cleanup; key: "auto_cleanup_level"; defaultValue: "light" }
    property string selectedTab: "personal"
    readonly property var tabs: style.categories.concat([{tab: "cleanup", title: qsTr("Cleanup"), systemImage: "sparkles"}])
    readonly property var category: {
        for (let i = 0; i < style.categories.length; ++i)
            if (style.categories[i].tab === selectedTab) return style.categories[i]
        return null
    }

    SettingsGroup {
        title: qsTr("General")
        systemImage: "textformat"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Match the style to the app")
                subtitle: qsTr("Off, every dictation goes through your default preset instead.")
                isOn: style.isEnabled
                onToggled: on => style.isEnabled = on
            }
            SettingsNote {
                property bool dividerAbove: false
                visible: !rewriting.value
                SettingsWarning { text: qsTr("Styles need Rewriting turned on. Light cleanup works either way.") }
            }
        }
    }
    SettingsTabStrip {
        items: pane.tabs
        selection: pane.selectedTab
        onSelectionChanged: pane.selectedTab = selection
    }
    SettingsGroup {
        visible: pane.category !== null
        enabled: style.isEnabled
        opacity: enabled ? 1 : 0.5
        title: pane.category ? pane.category.detail : ""
        systemImage: pane.category ? pane.category.systemImage : ""
        wrapped: false
        Column {
            width: parent.width
            spacing: 12
            SampleCards {
                id: toneCards
                width: parent.width
                property int revision: 0
                cards: pane.category ? style.tones(pane.selectedTab) : []
                selection: revision >= 0 && pane.category ? style.tone(pane.selectedTab) : ""
                onPicked: id => style.setTone(pane.selectedTab, id)
                Connections {
                    target: style
                    function onStyleChanged() { toneCards.revision++ }
                }
            }
            SettingsInfoText { text: qsTr("Samples are in English. Your words stay in the language you spoke.") }
        }
    }
    SettingsGroup {
        visible: pane.category !== null
        enabled: style.isEnabled || pane.selectedTab === "other"
        opacity: enabled ? 1 : 0.5
        title: qsTr("Which apps")
        systemImage: pane.category ? pane.category.systemImage : ""
        SettingsNote {
            visible: pane.selectedTab === "other"
            SettingsInfoText { text: qsTr("Any app that isn't a messenger or a mail app.") }
        }
        SettingsRowStack {
            id: appList
            visible: pane.selectedTab !== "other"
            property int revision: 0
            Connections { target: style; function onStyleChanged() { appList.revision++ } }
            Repeater {
                model: appList.revision >= 0 && pane.category ? style.apps(pane.selectedTab) : []
                AppRow {
                    required property var modelData
                    bundleIdentifier: modelData.id
                    name: modelData.name
                    removeHelp: qsTr("Take this app out of %1").arg(pane.category ? pane.category.title : "")
                    onRemove: style.removeApp(pane.selectedTab, modelData.id)
                }
            }
            AddAppMenu {
                excluding: appList.revision >= 0 && pane.category ? style.storedApps(pane.selectedTab) : []
                prompt: qsTr("Add")
                onChosen: identifier => style.addApp(pane.selectedTab, identifier)
            }
            SettingsNote {
                property bool dividerAbove: false
                SettingsInfoText {
                    text: style.isEnabled ? qsTr("An app belongs to one list, so adding it here takes it out of the others.")
                                          : qsTr("Turn on Match the style to the app to edit this list.")
                }
            }
        }
    }
    SettingsGroup {
        visible: pane.selectedTab === "cleanup"
        title: qsTr("Cleanup")
        systemImage: "sparkles"
        wrapped: false
        Column {
            width: parent.width
            spacing: 12
            SampleCards {
                width: parent.width
                cards: style.cleanupLevels
                selection: cleanup.value
                onPicked: id => cleanup.value = id
            }
            SettingsInfoText {
                text: qsTr("Light stays on this computer. Medium goes to Corvella's server.")
            }
            SettingsWarning {
                visible: cleanup.value === "medium" && !rewriting.value
                text: qsTr("Medium needs Rewriting turned on. Until then you get Light.")
            }
        }
    }
}
