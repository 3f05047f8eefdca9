import QtQuick
import Corvella.Tasks

// The Today pane where the library window shows it.
TodayPane {
    property var library
}
