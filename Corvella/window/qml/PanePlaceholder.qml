import QtQuick
import TessalineUI

// Shown where a pane that another part of the application provides is not plugged in yet.
Item {
    property var library
    EmptyState {
        anchors.centerIn: parent
        systemImage: "hourglass"
        title: qsTr("Not available yet")
        message: qsTr("This part of Corvella is not in this build yet.")
    }
}
