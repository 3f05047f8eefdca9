import QtQuick

// The four colours every onboarding view paints with; the application installs its own.
QtObject {
    property color primary: "#0a84ff"
    property color secondary: Qt.rgba(0.35, 0.35, 0.35, 1)
    property color secondaryLight: Qt.rgba(0.75, 0.75, 0.75, 1)
    property color affirmative: "#34c759"
}
