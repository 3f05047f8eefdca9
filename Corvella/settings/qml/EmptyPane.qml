import QtQuick

// The pane of a page with no settings here.
SettingsPaneContainer {}
