import QtQuick
import TessalineUI
import Corvella.Capture
import Corvella.Settings

// The microphones in order of preference; watches devices while shown.
Column {
    id: section
    width: parent ? parent.width : implicitWidth
    property MicrophoneRankingModel model: SettingsEnvironment.makeMicrophoneModel()
    Component.onCompleted: if (model) model.startObserving()
    Component.onDestruction: if (model) model.stopObserving()
    Loader {
        width: parent.width
        active: section.model !== null
        sourceComponent: MicrophoneRankingList { model: section.model }
    }
    Rectangle {
        x: 16
        width: parent.width - 16
        height: 1
        color: Qt.rgba(Colors.primary.r, Colors.primary.g, Colors.primary.b, 0.1)
    }
    SettingsNote {
        SettingsInfoText { text: qsTr("Drag to reorder. Corvella uses the first one plugged in, else your computer's default.") }
    }
}
