import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// One preset, edited in place: every change reaches the list and is stored at once.
SettingsPaneContainer {
    id: editor
    property var model
    readonly property var preset: model.editor

    AbstractButton {
        FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
        Accessible.role: Accessible.Button
        Accessible.name: qsTr("All presets")
        contentItem: Row {
            spacing: 4
            Symbol { name: "chevron.left"; size: Typography.calloutSize; color: Colors.secondary; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: qsTr("All presets")
                textFormat: Text.PlainText
                font.pixelSize: Typography.calloutSize
                font.weight: Font.DemiBold
                color: Colors.secondary
            }
        }
        onClicked: editor.model.back()
    }
    SettingsCard {
        width: editor.width
        Item {
            width: parent.width
            height: 50
            AbstractButton {
                FocusRing { shown: parent.visualFocus && KeyboardNavigation.active; outset: 2 }
                id: tileButton
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 30
                height: 30
                Accessible.role: Accessible.Button
                Accessible.name: qsTr("Preset symbol")
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Choose a symbol for this preset")
                contentItem: PresetSymbol { symbol: editor.preset.symbol || ""; name: editor.preset.name || ""; size: 30 }
                onClicked: symbolPopup.open()
                Popup {
                    id: symbolPopup
                    y: tileButton.height + 4
                    padding: 0
                    SymbolPicker {
                        symbols: editor.model.symbols()
                        selection: editor.preset.symbol || ""
                        onPicked: symbol => { editor.model.setSymbol(symbol); symbolPopup.close() }
                    }
                }
            }
            TextField {
                x: tileButton.x + tileButton.width + 8
                width: parent.width - x - 16 - (headerCaps.visible ? headerCaps.width + 8 : 0)
                anchors.verticalCenter: parent.verticalCenter
                placeholderText: qsTr("Name")
                Accessible.name: qsTr("Name")
                Component.onCompleted: text = editor.preset.name
                onTextEdited: editor.model.setName(text)
            }
            ShortcutKeycaps {
                id: headerCaps
                visible: (editor.preset.letter || "").length > 0
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                glyphs: [{text: editor.model.dictationKeySymbol}, {text: editor.preset.letter || ""}]
                isProminent: true
                size: 18
            }
        }
    }
    SettingsGroup {
        title: qsTr("What it should do")
        systemImage: "text.badge.checkmark"
        SettingsRowStack {
            SettingsNote {
                TextArea {
                    width: parent.width
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    placeholderText: "Fix my grammar and take out the ums, but keep my own words."
                    Accessible.name: qsTr("Instruction")
                    font.pixelSize: Typography.body.size
                    implicitHeight: Math.min(Math.max(3, lineCount), 8) * (font.pixelSize * 1.4) + topPadding + bottomPadding
                    Component.onCompleted: text = editor.preset.instruction
                    onTextChanged: if (text !== editor.preset.instruction) editor.model.setInstruction(text)
                }
                SettingsInfoText { width: parent.width; text: qsTr("Write it the way you would ask a person to do it.") }
            }
            SampleRow {
                label: qsTr("As spoken")
                text: editor.preset.hasSample ? editor.preset.sampleBefore : editor.model.trialSentence
                isResult: false
            }
            SampleRow {
                visible: editor.preset.hasSample || editor.model.trialState === "done"
                label: qsTr("As inserted")
                text: editor.preset.hasSample ? editor.preset.sampleAfter : editor.model.trialText
                isResult: true
            }
            SettingsNote {
                Row {
                    spacing: 8
                    Button {
                        text: editor.preset.hasSample ? qsTr("Try it on my own words") : qsTr("Try it")
                        Accessible.name: text
                        enabled: editor.model.trialState !== "running" && editor.preset.canTry === true
                        onClicked: editor.model.tryIt()
                    }
                    BusyIndicator {
                        visible: editor.model.trialState === "running"
                        running: visible
                        width: 16
                        height: 16
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                SettingsWarning {
                    visible: editor.model.trialState === "failed"
                    width: parent.width
                    text: editor.model.trialText
                }
                SettingsInfoText {
                    visible: !editor.preset.hasSample && editor.model.trialState === "idle"
                    width: parent.width
                    text: qsTr("Runs it on the sentence above.")
                }
            }
        }
    }
    SettingsGroup {
        title: qsTr("Shortcut")
        systemImage: "keyboard.fill"
        SettingsRowStack {
            SettingsShortcutRow {
                title: qsTr("Letter")
                subtitle: qsTr("Tap it while you talk, with %1 still held.").arg(editor.model.dictationKeyName)
                prefix: [{text: editor.model.dictationKeySymbol}]
                choices: editor.model.letterChoices
                selection: editor.preset.letter || ""
                noneTitle: qsTr("No letter")
                onPicked: value => editor.model.setLetter(value)
            }
        }
    }
    SettingsGroup {
        title: qsTr("Options")
        systemImage: "slider.horizontal.3"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Take more care over it")
                subtitle: qsTr("For presets that rewrite rather than tidy. Adds a second or two.")
                isOn: editor.preset.usesDeepModel === true
                onToggled: on => editor.model.setUsesDeepModel(on)
            }
            SettingsRow {
                title: qsTr("Only in this app")
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 6
                    RowActionButton {
                        visible: (editor.preset.boundApp || "").length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "minus.circle.fill"
                        help: qsTr("Use this preset in every app again")
                        accessibilityLabel: qsTr("Use in every app")
                        onClicked: editor.model.setBoundApp("")
                    }
                    Button {
                        id: appButton
                        text: (editor.preset.boundApp || "").length > 0 ? editor.preset.boundAppName : qsTr("Every app")
                        Accessible.name: text
                        onClicked: appChooser.open()
                        AppChooser {
                            id: appChooser
                            prompt: qsTr("Choose")
                            onChosen: identifier => editor.model.setBoundApp(identifier)
                        }
                    }
                }
            }
            SettingsNote {
                SettingsWarning {
                    visible: !editor.model.isEnabled
                    width: parent.width
                    text: qsTr("Rewriting is off, so this won't run yet. It's saved either way.")
                }
                Button {
                    text: qsTr("Delete preset…")
                    Accessible.name: qsTr("Delete preset")
                    palette.buttonText: "#FF3B30"
                    onClicked: confirmDelete.open()
                }
            }
        }
    }
    ConfirmationDialog {
        id: confirmDelete
        title: qsTr("Delete this preset?")
        message: qsTr("Its prompt and shortcut go with it. This can't be undone.")
        actionTitle: qsTr("Delete preset")
        cancelTitle: qsTr("Keep it")
        onConfirmed: editor.model.deleteOpenPreset()
    }
}
