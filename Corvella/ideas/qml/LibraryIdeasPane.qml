import QtQuick
import Corvella.Ideas

// The ideas list where the library window shows it.
IdeasView {
    property var library
    navigation: library ? library.state : null
    notes: library ? library.notesLibrary : null
}
