import QtQuick
import Corvella.Tasks

// The Tasks pane where the library window shows it: the list is the one its route names ("tasks.<list>").
TasksPane {
    property var library
    bucket: library ? library.state.routeID.replace(/^tasks\./, "") : "next"
    navigation: library ? library.state : null
}
