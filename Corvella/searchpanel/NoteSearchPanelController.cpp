#include "Corvella/searchpanel/NoteSearchPanelController.h"

#include "Corvella/indicator/OverlayPanel.h"
#include "platform/pasteboard/Pasteboard.h"

#include <QKeyEvent>
#include <QQuickView>

namespace corvella {

NoteSearchPanelController::NoteSearchPanelController(Library library, std::function<void(const QUuid&)> onOpen,
                                                     platform::Pasteboard* pasteboard, QObject* parent)
    : QObject(parent),
      library_(std::move(library)),
      onOpen_(std::move(onOpen)),
      pasteboard_(pasteboard ? pasteboard : &platform::Pasteboard::general()) {}

NoteSearchPanelController::~NoteSearchPanelController() = default;

void NoteSearchPanelController::show() {
    if (library_.reload) library_.reload();
    model_.load(library_.notes ? library_.notes() : QList<Note>{},
                library_.spaces ? library_.spaces() : QList<Space>{});
    if (!panel_) panel_ = makePanel();
    panel_->present();
}

void NoteSearchPanelController::notesArrived() {
    if (!panel_) return;
    model_.replaceNotes(library_.notes ? library_.notes() : QList<Note>{},
                        library_.spaces ? library_.spaces() : QList<Space>{});
}

std::unique_ptr<OverlayPanel> NoteSearchPanelController::makePanel() {
    QPointer<NoteSearchPanelController> self(this);
    auto panel = std::make_unique<OverlayPanel>(
        QSize(680, 440), QUrl(QStringLiteral("qrc:/Corvella/SearchPanel/qml/NoteSearchView.qml")),
        QVariantMap{{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model_)},
                    {QStringLiteral("controller"), QVariant::fromValue<QObject*>(this)}},
        nullptr, nullptr);
    OverlayPanel* raw = panel.get();
    panel->onResignKey = [raw] { raw->close(); };
    panel->keyHandler = [self](QKeyEvent* event) { return self && self->handleKey(event); };
    return panel;
}

void NoteSearchPanelController::closePanel() {
    if (panel_) panel_->close();
}

void NoteSearchPanelController::openNote(const Note& note) {
    closePanel();
    if (onOpen_) onOpen_(note.id);
}

void NoteSearchPanelController::copyText(const Note& note) {
    const QString full = note.fullText();
    pasteboard_->clearContents();
    pasteboard_->setString(full.isEmpty() ? note.title : full);
    closePanel();
}

void NoteSearchPanelController::openRow(int row) {
    if (row >= 0 && row < model_.results().size()) openNote(model_.results()[row]);
}

bool NoteSearchPanelController::handleKey(QKeyEvent* event) {
    // Return, Escape and the arrows belong to the input method while it composes.
    if (panel_ && OverlayPanel::isComposing(panel_->window())) return false;
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            const auto note = model_.selectedNote();
            if (!note) return true;
            if (event->modifiers().testFlag(Qt::ControlModifier))
                copyText(*note);
            else
                openNote(*note);
            return true;
        }
        case Qt::Key_Escape:
            closePanel();
            return true;
        case Qt::Key_Down:
            model_.moveSelection(1);
            return true;
        case Qt::Key_Up:
            model_.moveSelection(-1);
            return true;
        default:
            return false;
    }
}

}  // namespace corvella

#include "moc_NoteSearchPanelController.cpp"
