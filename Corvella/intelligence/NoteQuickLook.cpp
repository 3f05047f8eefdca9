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
    std::optional<QString> file = files_.previewFile(note, library);
    bool exported = false;
    if (!file) {
        // The export of a note shown now is the same file as the one shown, so Space closes it.
        if (panel_->isVisible() && temporary_ && temporaryNote_ == note.id && !items_.isEmpty() &&
            items_.first() == *temporary_) {
            panel_->close();
            forgetTemporary();
            return;
        }
        file = files_.temporaryExport(note);
        exported = file.has_value();
    }
    const std::optional<QString> first = items_.isEmpty() ? std::nullopt : std::optional(items_.first());
    if (panel_->isVisible() && first == file) {
        panel_->close();
        return;
    }
    if (temporary_ && temporary_ != file) forgetTemporary();
    if (exported) {
        temporary_ = file;
        temporaryNote_ = note.id;
    }
    items_ = file ? QStringList{*file} : QStringList{};
    if (file) panel_->show(*file);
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
