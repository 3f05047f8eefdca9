import QtQuick
import QtQuick.Controls
import TessalineUI

// Where the speech models of the picked languages stand.
Row {
    id: row
    property var flow
    property bool showsRetry: false
    property real barWidth: 160
    // The text wraps (to two lines at most) inside this width rather than running off the window.
    property real maximumWidth: parent ? parent.width : 480
    // A download's bytes take a line of their own.
    property int maximumLines: 2
    readonly property string phase: flow ? flow.modelPhase : "notNeeded"
    // Read through the phase, progress and count so that the text follows them.
    readonly property string label: flow ? (flow.modelPhase, flow.modelProgress, flow.modelCount, flow.modelRowText()) : ""
    readonly property bool isFailed: phase === "failed"
    readonly property bool isPreparing: phase === "preparing"
    spacing: 8
    ProgressBar {
        id: bar
        visible: row.phase === "downloading"
        anchors.verticalCenter: parent.verticalCenter
        width: row.barWidth
        from: 0
        to: 1
        value: row.flow ? row.flow.modelProgress : 0
        Accessible.name: row.label
    }
    Symbol {
        id: mark
        visible: row.phase !== "downloading" && row.phase !== "notNeeded"
        anchors.verticalCenter: parent.verticalCenter
        name: row.isFailed ? "exclamationmark.triangle.fill" : row.isPreparing ? "gearshape" : "checkmark.circle.fill"
        size: 11
        color: row.phase === "failed" ? Colors.amber : row.phase === "ready" ? Colors.success : Colors.secondary
    }
    Text {
        objectName: "modelRowText"
        anchors.verticalCenter: parent.verticalCenter
        width: Math.min(implicitWidth, row.maximumWidth - (bar.visible ? bar.width + row.spacing : 0)
                        - (mark.visible ? mark.width + row.spacing : 0) - (retry.visible ? retry.implicitWidth + row.spacing : 0))
        text: row.label
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        maximumLineCount: row.maximumLines
        elide: Text.ElideRight
        font.pixelSize: Typography.caption.size
        color: row.phase === "failed" ? Colors.amber : row.phase === "ready" ? Colors.success : Colors.secondary
        ToolTip.visible: row.phase === "failed" && hover.hovered
        ToolTip.text: text
        HoverHandler { id: hover }
    }
    AbstractButton {
        id: retry
        visible: row.showsRetry && row.phase === "failed"
        anchors.verticalCenter: parent.verticalCenter
        text: qsTr("Try again")
        contentItem: Text {
            text: retry.text
            textFormat: Text.PlainText
            font.pixelSize: Typography.caption.size
            color: Colors.accent
        }
        Accessible.role: Accessible.Button
        Accessible.name: text
        Accessible.onPressAction: if (visible) row.flow.prepareSpeechModels()
        onClicked: row.flow.prepareSpeechModels()
    }
}
