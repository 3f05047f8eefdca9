#include "Corvella/window/KeptBesideNotice.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/window/LibraryState.h"

#include <QCoreApplication>

namespace corvella {

KeptBesideNotice::KeptBesideNotice(NotesLibrary& library, LibraryState& state, QObject* parent)
    : QObject(parent), library_(library), state_(state) {
    connect(&library_, &NotesLibrary::keptBesideChanged, this, &KeptBesideNotice::follow);
    // Titles change, and a note trashed takes its notice with it.
    connect(&library_, &NotesLibrary::notesChanged, this, &KeptBesideNotice::follow);
    connect(&state_, &LibraryState::openNoteChanged, this, &KeptBesideNotice::followOpenNote);
    follow();
}

void KeptBesideNotice::follow() {
    std::optional<Shown> next;
    for (const NotesLibrary::KeptBeside& kept : library_.keptBeside()) {
        const std::optional<Note> note = library_.lookupNote(kept.note);
        const std::optional<Note> beside = library_.lookupNote(kept.beside);
        if (!note || !beside) continue;
        next = Shown{kept.note, kept.beside, note->title, beside->title};
        break;
    }
    if (next == current_) return;
    current_ = std::move(next);
    emit changed();
}

void KeptBesideNotice::followOpenNote() {
    const std::optional<QUuid>& open = state_.openNote();
    if (current_ && open && *open == current_->beside) library_.forgetKeptBeside(current_->beside);
}

QString KeptBesideNotice::text() const {
    if (!current_) return {};
    return QCoreApplication::translate("KeptBesideNotice",
                                       "Two versions of “%1” could not be merged. The note keeps one; the other is "
                                       "in the note “%2” beside it.")
        .arg(current_->noteTitle, current_->besideTitle);
}

QString KeptBesideNotice::noteTitle() const {
    return current_ ? current_->noteTitle : QString();
}

QString KeptBesideNotice::besideTitle() const {
    return current_ ? current_->besideTitle : QString();
}

void KeptBesideNotice::openBeside() {
    if (current_) state_.showNote(current_->beside);
}

void KeptBesideNotice::openNote() {
    if (current_) state_.showNote(current_->note);
}

void KeptBesideNotice::dismiss() {
    if (current_) library_.forgetKeptBeside(current_->beside);
}

}  // namespace corvella
