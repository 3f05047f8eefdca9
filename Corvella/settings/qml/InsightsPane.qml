import QtQuick
import Corvella.Settings

// The usage insights, drawn by the insights subsystem's own view once it provides one.
Loader {
    width: parent ? parent.width : implicitWidth
    height: item ? item.implicitHeight : 0
    source: SettingsEnvironment.insightsView
}
