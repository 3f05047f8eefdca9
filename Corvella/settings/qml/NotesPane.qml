import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Tasks
import Corvella.Settings

// How many notes there are, where the library lives, its folder and backup, and the Spaces.
SettingsPaneContainer {
    id: pane
    NotesPaneModel { id: notes }

    SettingsPaneSection {
        title: qsTr("Your notes")
        systemImage: "note.text"
        SettingsRowStack {
            SettingsRow {
                title: qsTr("All notes")
                subtitle: notes.countText
                systemImage: "tray.full"
                RowActionButton {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.up.forward"
                    title: qsTr("Open")
                    help: qsTr("Open your notes")
                    accessibilityLabel: qsTr("Open your notes")
                    onClicked: notes.openLibrary()
                }
            }
        }
    }
    SettingsPaneSection {
        title: qsTr("Where notes are kept")
        systemImage: "folder.fill"
        SettingsRowStack {
            SettingsStackedRow {
                title: qsTr("Location")
                subtitle: notes.locationDetail
                SelectableOptionRow {
                    width: parent.width
                    items: notes.locations
                    selection: notes.location
                    onPicked: id => { if (id !== notes.location) notes.location = id }
                }
            }
            SettingsRow {
                visible: notes.location === "iCloud"
                title: qsTr("Synced folder")
                subtitle: notes.syncedFolder.length > 0 ? notes.syncedFolder
                                                        : qsTr("No folder chosen yet. Pick one that Nextcloud, Syncthing or a mounted share keeps.")
                systemImage: "folder"
                RowActionButton {
                    anchors.verticalCenter: parent.verticalCenter
                    enabled: notes.canChooseSyncedFolder
                    symbol: "folder.badge.plus"
                    title: qsTr("Choose\u2026")
                    help: notes.canChooseSyncedFolder ? qsTr("Choose the folder your sync tool keeps")
                                                      : qsTr("Keep your notes on this computer first to choose another folder")
                    accessibilityLabel: qsTr("Choose the synced folder")
                    onClicked: notes.chooseSyncedFolder()
                }
            }
            SettingsNote {
                visible: notes.syncedFolderMissing
                SettingsWarning { text: qsTr("The shared folder isn't there, so your notes are kept on this computer.") }
            }
            SettingsNote {
                visible: notes.lastError.length > 0
                SettingsWarning { text: notes.lastError }
            }
            SettingsNote {
                SettingsInfoText { width: parent.width; text: qsTr("Your notes are plain files in a normal folder.") }
                Row {
                    spacing: 8
                    RowActionButton {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "folder"
                        title: qsTr("Show in Files")
                        help: qsTr("Open the folder your notes are kept in")
                        accessibilityLabel: qsTr("Show notes in the file manager")
                        onClicked: notes.showInFolder()
                    }
                    RowActionButton {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "archivebox"
                        title: qsTr("Back up\u2026")
                        help: qsTr("Save a dated zip of everything Corvella keeps")
                        accessibilityLabel: qsTr("Back up the library")
                        onClicked: notes.backUp()
                    }
                    Text {
                        visible: notes.recordingsText.length > 0
                        anchors.verticalCenter: parent.verticalCenter
                        text: notes.recordingsText
                        textFormat: Text.PlainText
                        font.pixelSize: Typography.caption.size
                        color: Colors.secondary
                    }
                }
                SettingsWarning {
                    visible: notes.revealFailed
                    width: parent.width
                    text: qsTr("No file manager is set up to show this folder.")
                }
                SettingsWarning {
                    visible: notes.backupFailed
                    width: parent.width
                    text: qsTr("The backup could not be written. Try another folder.")
                }
            }
            SettingsNote {
                visible: notes.waitingText.length > 0
                SettingsInfoText { width: parent.width; text: notes.waitingText }
                Repeater {
                    model: notes.waitingFiles
                    RowActionButton {
                        required property string modelData
                        symbol: "folder"
                        title: modelData
                        help: qsTr("Open the folder that keeps this typing")
                        accessibilityLabel: qsTr("Show this waiting typing in the file manager")
                        onClicked: notes.showWaiting(modelData)
                    }
                }
                SettingsWarning {
                    visible: notes.waitingRevealFailed
                    width: parent.width
                    text: qsTr("No file manager is set up to show this folder.")
                }
            }
            SettingsNote {
                visible: notes.setAsideText.length > 0
                SettingsInfoText { width: parent.width; text: notes.setAsideText }
                RowActionButton {
                    symbol: "folder"
                    title: qsTr("Show Set-Aside Typing")
                    help: qsTr("Open the folder that keeps typing Corvella could not put back")
                    accessibilityLabel: qsTr("Show the set-aside typing in the file manager")
                    onClicked: notes.showSetAside()
                }
                SettingsWarning {
                    visible: notes.setAsideRevealFailed
                    width: parent.width
                    text: qsTr("No file manager is set up to show this folder.")
                }
            }
        }
    }
    SpacesGroup { width: pane.width }
    AssistantConnectionGroup { width: pane.width }
}
