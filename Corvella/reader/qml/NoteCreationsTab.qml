import QtQuick
import QtQuick.Controls as C
import TessalineUI
import Corvella.Reader

// The pieces written from the note, then an offer for every kind not written yet.
Column {
    id: root
    required property NoteReaderModel model
    spacing: 24

    Repeater {
        // A piece keeps its row (a copy's tick, a selection) while another is written or deleted.
        model: KeyedRows { rows: root.model.creations; key: "target" }
        RepurposedSection {
            required property var modelData
            width: root.width
            title: modelData.title
            text: modelData.text
            isWorking: root.model.isBusy
            canRedo: root.model.noServer.length === 0
            onCopy: root.model.copyText(modelData.text)
            onRedo: root.model.repurpose(modelData.target, true)
            onRemove: root.model.deleteCreation(modelData.target)
        }
    }

    FailureNote {
        width: parent.width
        message: root.model.creationFailure
        onDismissed: root.model.dismissFailure("creation")
    }

    Text {
        objectName: "creationsNoServer"
        visible: root.model.noServer.length > 0
        width: parent.width
        text: root.model.noServer
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font.pixelSize: 14
        color: Colors.secondary
    }

    RepurposeOffers {
        visible: targets.length > 0 && root.model.noServer.length === 0
        width: parent.width
        heading: qsTr("Create from this note")
        targets: root.model.remainingTargets
        writingTarget: root.model.repurposingTarget
        isWorking: root.model.isBusy
        onWrite: (target) => root.model.repurpose(target, false)
    }
}
