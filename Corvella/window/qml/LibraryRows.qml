import QtQuick

// The stack that holds a library page's rows.
Column {
    width: parent ? parent.width : 0
    spacing: 8
}
