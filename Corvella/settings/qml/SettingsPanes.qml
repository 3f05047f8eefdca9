pragma Singleton
import QtQuick

// Which pane each page shows; pages whose subsystem is not here yet show an empty pane.
QtObject {
    readonly property var panes: ({
        "dictation": "DictationPane.qml",
        "languages": "LanguagesPane.qml",
        "history": "HistoryPane.qml",
        "general": "GeneralPane.qml",
        "about": "AboutPane.qml",
        "archive": "ArchivePane.qml",
        "capture": "CapturePane.qml",
        "recording": "RecordingPane.qml",
        "vocabulary": "VocabularyPane.qml",
        "style": "StylePane.qml",
        "rewriting": "RewritingPane.qml",
        "calendar": "CalendarPane.qml",
        "aboutYou": "AboutYouPane.qml",
        "notes": "NotesPane.qml",
        "insights": "InsightsPane.qml"
    })
    function paneSource(page) {
        const file = panes[page]
        return Qt.resolvedUrl(file !== undefined ? file : "EmptyPane.qml")
    }
}
