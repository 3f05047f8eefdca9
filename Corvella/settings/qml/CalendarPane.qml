import QtQuick
import QtQuick.Controls
import TessalineUI
import Corvella.Settings

// Reading the calendar, what a starting meeting does, blocked time and the client directory.
SettingsPaneContainer {
    id: pane
    CalendarPaneModel { id: calendar }
    SettingValue { id: writesBlocks; key: "calendar_writes_blocks"; defaultValue: true }
    Component.onCompleted: calendar.reload()

    SettingsGroup {
        title: qsTr("Your calendar")
        systemImage: "calendar"
        SettingsRowStack {
            SettingsToggleRow {
                title: qsTr("Read today's meetings")
                subtitle: qsTr("Off by default. Nothing it reads leaves this computer.")
                info: qsTr("Off, Corvella never touches your calendar. On, it reads one day ahead.")
                systemImage: "calendar.badge.clock"
                isOn: calendar.calendarEnabled
                onToggled: on => calendar.calendarEnabled = on
            }
            SettingsPickerRow {
                visible: calendar.calendarEnabled
                title: qsTr("When a meeting starts")
                subtitle: calendar.armingExplanation
                options: calendar.armingOptions
                selection: calendar.arming
                onPicked: value => calendar.arming = value
            }
            SettingsToggleRow {
                visible: calendar.calendarEnabled
                title: qsTr("Add blocked time to your calendar")
                subtitle: qsTr("In a calendar named Corvella. Nothing else changes.")
                systemImage: "square.and.pencil"
                isOn: writesBlocks.value
                onToggled: on => writesBlocks.value = on
            }
            SettingsRow {
                visible: calendar.calendarEnabled && calendar.needsPermission
                title: qsTr("Calendar access is off")
                subtitle: qsTr("Turn it back on in your system settings.")
                RowActionButton {
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "arrow.up.forward.app"
                    title: qsTr("Open Settings")
                    help: qsTr("Open the permission in your system settings")
                    accessibilityLabel: qsTr("Open system settings")
                    onClicked: calendar.openPermissionSettings()
                }
            }
        }
        SettingsNote {
            visible: calendar.calendarEnabled && !calendar.needsPermission && calendar.nextMeeting.length > 0
            SettingsInfoText { width: parent.width; text: calendar.nextMeeting }
        }
    }
    SettingsGroup {
        visible: calendar.calendarEnabled
        title: qsTr("Clients")
        systemImage: "person.2.fill"
        SettingsRowStack {
            Repeater {
                model: calendar.clients
                SettingsRow {
                    required property var modelData
                    title: modelData.client
                    subtitle: modelData.domain
                    RowActionButton {
                        anchors.verticalCenter: parent.verticalCenter
                        symbol: "minus.circle"
                        title: qsTr("Remove")
                        help: qsTr("Stop matching this domain")
                        accessibilityLabel: qsTr("Remove %1").arg(modelData.domain)
                        onClicked: calendar.removeClient(modelData.domain)
                    }
                }
            }
            SettingsStackedRow {
                title: qsTr("Add a client")
                subtitle: qsTr("Meetings where everyone shares this domain go under that client.")
                Row {
                    width: parent.width
                    spacing: 6
                    TextField {
                        id: newDomain
                        width: (parent.width - addButton.width - 12) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: "example.com"
                        Accessible.name: qsTr("Domain")
                    }
                    TextField {
                        id: newClient
                        width: (parent.width - addButton.width - 12) / 2
                        anchors.verticalCenter: parent.verticalCenter
                        placeholderText: "Acme"
                        Accessible.name: qsTr("Client")
                    }
                    Button {
                        id: addButton
                        anchors.verticalCenter: parent.verticalCenter
                        text: qsTr("Add")
                        Accessible.name: text
                        enabled: calendar.canAdd(newDomain.text, newClient.text)
                        onClicked: {
                            calendar.addClient(newDomain.text, newClient.text)
                            newDomain.text = ""
                            newClient.text = ""
                        }
                    }
                }
            }
        }
    }
}
