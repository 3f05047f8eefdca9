#include "Corvella/taskviews/SpaceMenuModel.h"

#include "Corvella/library/NotesLibrary.h"
#include "Corvella/notes/RecordCoders.h"
#include "Corvella/taskviews/TaskViewsServices.h"

namespace corvella {

SpaceMenuModel::SpaceMenuModel(QObject* parent) : QObject(parent) {}

SpaceMenuModel::SpaceMenuModel(NotesLibrary& library, QObject* parent) : QObject(parent) {
    follow(&library);
}

void SpaceMenuModel::follow(NotesLibrary* library) {
    if (library_) disconnect(library_, nullptr, this, nullptr);
    library_ = library;
    connect(library_, &NotesLibrary::spacesChanged, this, &SpaceMenuModel::changed);
    connect(library_, &NotesLibrary::notesChanged, this, &SpaceMenuModel::changed);
}

void SpaceMenuModel::componentComplete() {
    if (library_) return;
    follow(&TaskViewsServices::current().notesOfSpaces());
    emit changed();  // the bindings read no library while the menu was being made
}

QObject* SpaceMenuModel::libraryObject() const {
    return library_;
}

void SpaceMenuModel::setLibraryObject(QObject* library) {
    auto* notes = qobject_cast<NotesLibrary*>(library);
    if (!notes || notes == library_) return;
    follow(notes);
    emit changed();
}

QString SpaceMenuModel::noteID() const {
    return note_.isNull() ? QString() : RecordCoders::encodeUuid(note_);
}

void SpaceMenuModel::setNoteID(const QString& id) {
    const QUuid uuid = RecordCoders::decodeUuid(id).value_or(QUuid());
    if (uuid == note_) return;
    note_ = uuid;
    emit changed();
}

bool SpaceMenuModel::inSpace() const {
    if (!library_) return false;
    const auto note = library_->lookupNote(note_);
    return note && library_->spaceOfNote(*note);
}

QString SpaceMenuModel::spaceName() const {
    if (!library_) return {};
    const auto note = library_->lookupNote(note_);
    const auto space = note ? library_->spaceOfNote(*note) : std::nullopt;
    return space ? space->name : QString();
}

QVariant SpaceMenuModel::spaceColor() const {
    if (!library_) return {};
    const auto note = library_->lookupNote(note_);
    const auto space = note ? library_->spaceOfNote(*note) : std::nullopt;
    const auto color = space ? colorFromHex(space->color) : std::nullopt;
    return color ? QVariant(*color) : QVariant();
}

QVariantList SpaceMenuModel::spaces() const {
    QVariantList out;
    if (!library_) return out;
    for (const Space& s : library_->spaces())
        out.append(QVariantMap{{u"id"_qs, RecordCoders::encodeUuid(s.id)}, {u"name"_qs, s.name}});
    return out;
}

void SpaceMenuModel::choose(const QString& spaceID) {
    if (!library_) return;
    // The library's current copy: a stale one would undo edits made since the menu was built.
    std::optional<Note> note = library_->lookupNote(note_);
    if (!note) return;
    const auto chosen = RecordCoders::decodeUuid(spaceID);
    note->spaceID = chosen ? library_->existingSpaceID(*chosen) : std::nullopt;
    library_->saveNote(*note, true);
}

}  // namespace corvella

#include "moc_SpaceMenuModel.cpp"
