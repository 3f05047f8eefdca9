#include "Corvella/intelligence/NoteQuickLook.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/NoteExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

namespace corvella {

namespace {

bool quickLookEditsText() {
    // Search fields and note text are Qt Quick text items; there Space types a space.
    QObject* focus = QGuiApplication::focusObject();
    if (!focus) return false;
    return focus->inherits("QQuickTextInput") || focus->inherits("QQuickTextEdit");
}

}  // namespace

NoteQuickLook::NoteQuickLook(Files files, QObject* parent) : QObject(parent), files_(std::move(files)) {
    if (!files_.previewFile)
        files_.previewFile = [](const Note& note, NotesLibrary* library) -> std::optional<QString> {
            return library ? library->previewFileURL(note) : std::nullopt;
        };
    if (!files_.temporaryExport)
        files_.temporaryExport = [](const Note& note) {
            return NoteExport::writeTemporaryFile(note, NoteExport::Piece::everything, NoteExport::Format::markdown);
        };
}

NoteQuickLook::~NoteQuickLook() {
    forgetTemporary();
}

NoteQuickLook& NoteQuickLook::shared() {
    static NoteQuickLook* one = new NoteQuickLook();
    return *one;
}

void NoteQuickLook::setHovered(const Note& note, NotesLibrary* library, bool hovering) {
    if (hovering) {
        hovered_ = note;
        hoveredLibrary_ = library;
    } else if (hovered_ && hovered_->id == note.id) {
        hovered_.reset();
        hoveredLibrary_.clear();
    }
}

void NoteQuickLook::forgetTemporary() {
    if (temporary_) QFile::remove(*temporary_);
    temporary_.reset();
}

void NoteQuickLook::togglePreview(const Note& note, NotesLibrary* library) {
    if (!panel_) return;
    const std::optional<QString> file = files_.previewFile(note, library);
    // Space again over the note shown closes it.
    if (panel_->isVisible() && shown_ == note.id) {
        panel_->close();
        forgetTemporary();
        return;
    }
    forgetTemporary();
    QStringList items;
    if (!file || !note.fullText().isEmpty()) {
        temporary_ = files_.temporaryExport(note);
        if (temporary_) items << *temporary_;
    }
    if (file) items << *file;
    items_ = items;
    shown_ = note.id;
    if (!items_.isEmpty()) panel_->show(items_);
}

void NoteQuickLook::panelClosed() {
    forgetTemporary();
}

bool NoteQuickLook::handleKeyDown(const KeyDown& key) {
    if (key.key != Qt::Key_Space) return false;
    if (key.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key.editingText) return false;
    if (!hovered_) return false;
    // Held down, Space would flash the preview open and shut at the key-repeat rate.
    if (key.autoRepeat) return true;
    togglePreview(*hovered_, hoveredLibrary_.data());
    return true;
}

void NoteQuickLook::installKeyMonitor() {
    if (monitoring_ || !QCoreApplication::instance()) return;
    QCoreApplication::instance()->installEventFilter(this);
    monitoring_ = true;
}

bool NoteQuickLook::eventFilter(QObject* watched, QEvent* event) {
    // Key presses reach the filter once per receiver on their way up; act on the window's copy.
    if (event->type() != QEvent::KeyPress || !qobject_cast<QWindow*>(watched)) return false;
    const auto* press = static_cast<QKeyEvent*>(event);
    return handleKeyDown({press->key(), press->modifiers(), press->isAutoRepeat(), quickLookEditsText()});
}

}  // namespace corvella

#include "moc_NoteQuickLook.cpp"
