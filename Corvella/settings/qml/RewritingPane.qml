import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Rewriting dictations: the switch, the presets, when to rewrite and where never to. An open
// preset takes the place of the page until the editor goes back.
Column {
    id: pane
    width: parent ? parent.width : implicitWidth
    RewritingModel { id: rewriting }

    Loader {
        width: pane.width
        active: rewriting.editing.length > 0
        visible: active
        sourceComponent: PresetEditor { model: rewriting }
    }
    SettingsPaneContainer {
        visible: rewriting.editing.length === 0
        width: pane.width

        SettingsGroup {
            title: qsTr("General")
            systemImage: "sparkles"
            SettingsRowStack {
                SettingsToggleRow {
                    title: qsTr("Rewrite dictation with AI")
                    subtitle: qsTr("Your words go to Anthropic's Claude through Corvella, and aren't kept.")
                    info: qsTr("Styles and Medium cleanup use it too. Everything else stays on this computer.")
                    isOn: rewriting.isEnabled
                    onToggled: on => rewriting.isEnabled = on
                }
            }
        }
        SettingsGroup {
            title: qsTr("Presets")
            systemImage: "pencil.circle.fill"
            SettingsRowStack {
                Repeater {
                    model: rewriting.presets
                    PresetRow {
                        required property var modelData
                        preset: modelData
                        keySymbol: rewriting.dictationKeySymbol
                        onOpened: rewriting.open(modelData.id)
                        onDeleted: rewriting.deletePreset(modelData.id)
                    }
                }
                SettingsNote {
                    Button {
                        text: qsTr("Add preset")
                        Accessible.name: text
                        onClicked: rewriting.addPreset()
                    }
                    SettingsInfoText {
                        width: parent.width
                        text: qsTr("A preset is an instruction in your own words. Tap its letter while you talk.")
                    }
                    AbstractButton {
                        FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
                        visible: rewriting.canRestore
                        Accessible.role: Accessible.Link
                        Accessible.name: qsTr("Restore the presets Corvella ships with")
                        contentItem: Text {
                            text: qsTr("Restore the presets Corvella ships with")
                            textFormat: Text.PlainText
                            font.pixelSize: Typography.calloutSize
                            color: Colors.accent
                        }
                        onClicked: rewriting.restoreBuiltIns()
                    }
                }
            }
        }
        SettingsGroup {
            title: qsTr("When to rewrite")
            systemImage: "clock.fill"
            wrapped: false
            enabled: rewriting.isEnabled
            opacity: enabled ? 1 : 0.5
            Column {
                width: parent.width
                spacing: 12
                SelectableOptionRow {
                    width: parent.width
                    items: [
                        {id: "onDemand", title: qsTr("When I ask"), symbolName: "hand.point.up.left.fill"},
                        {id: "everyTime", title: qsTr("Every time"), symbolName: "infinity"}
                    ]
                    selection: rewriting.rewriteMode
                    onPicked: id => { if (id !== rewriting.rewriteMode) rewriting.rewriteMode = id }
                }
                SettingsCard {
                    width: parent.width
                    SettingsRowStack {
                        SettingsPickerRow {
                            visible: rewriting.generalPresets.length > 0
                            title: qsTr("Default preset")
                            subtitle: qsTr("Runs when you haven't picked another.")
                            options: rewriting.generalPresets
                            selection: rewriting.defaultPresetId
                            onPicked: value => rewriting.setDefaultPreset(value)
                        }
                        SettingsShortcutRow {
                            visible: !rewriting.everyTime
                            title: qsTr("Rewrite key")
                            subtitle: qsTr("Hold it instead of %1 to run your default preset.").arg(rewriting.dictationKeyName)
                            info: qsTr("Corvella takes this key over, so other uses of it stop working.")
                            choices: rewriting.rewriteKeyChoices
                            selection: rewriting.rewriteKey
                            noneTitle: qsTr("No key")
                            onPicked: value => rewriting.rewriteKey = value
                        }
                        SettingsNote {
                            SettingsInfoText {
                                width: parent.width
                                text: rewriting.everyTime ? qsTr("Your default preset runs on each dictation, on the key you hold.")
                                                          : qsTr("Otherwise your words go in as you said them.")
                            }
                        }
                    }
                }
            }
        }
        SettingsGroup {
            title: qsTr("Never rewrite in")
            systemImage: "hand.raised.fill"
            enabled: rewriting.isEnabled
            opacity: enabled ? 1 : 0.5
            SettingsRowStack {
                SettingsNote {
                    SettingsInfoText {
                        width: parent.width
                        text: qsTr("Dictation in these apps never leaves this computer. Password managers are included.")
                    }
                }
                Repeater {
                    model: rewriting.blocked
                    AppRow {
                        required property var modelData
                        bundleIdentifier: modelData.id
                        name: modelData.name
                        removeHelp: qsTr("Allow rewriting in this app again")
                        onRemove: rewriting.removeBlocked(modelData.id)
                    }
                }
                AddAppMenu {
                    title: qsTr("Add app")
                    excluding: rewriting.blocked.map(app => app.id)
                    prompt: qsTr("Block")
                    onChosen: identifier => rewriting.addBlocked(identifier)
                }
            }
        }
    }
}
