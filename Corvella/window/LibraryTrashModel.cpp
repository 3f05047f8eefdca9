#include "Corvella/window/LibraryTrashModel.h"

#include "Corvella/notelist/NoteListActions.h"

#include <QCoreApplication>

namespace corvella {

LibraryTrashModel::LibraryTrashModel(QObject* parent) : LibraryTrashModel(NotesLibrary::shared(), parent) {}

LibraryTrashModel::LibraryTrashModel(NotesLibrary& library, QObject* parent)
    : QAbstractListModel(parent), library_(library) {
    connect(&library_, &NotesLibrary::trashedChanged, this, [this] {
        beginResetModel();
        endResetModel();
        emit countChanged();
    });
    connect(&library_, &NotesLibrary::loadingChanged, this, &LibraryTrashModel::loadingChanged);
}

int LibraryTrashModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(library_.trashed().size());
}

QHash<int, QByteArray> LibraryTrashModel::roleNames() const {
    return {{NoteIdRole, "noteID"}, {TitleRole, "title"}, {DaysLeftRole, "daysLeft"}};
}

QString LibraryTrashModel::daysLeftText(int days) {
    if (days == 1) return QCoreApplication::translate("LibraryTrashList", "1 day left");
    return QCoreApplication::translate("LibraryTrashList", "%1 days left").arg(days);
}

QVariant LibraryTrashModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= library_.trashed().size()) return {};
    const Note& note = library_.trashed()[index.row()];
    switch (role) {
        case NoteIdRole:
            return NoteListActions::dragText(note.id);
        case TitleRole:
            return note.title;
        // As current as the last rebuild of the row, like the list itself.
        case DaysLeftRole:
            return daysLeftText(NotesLibrary::daysLeftInTrash(note, QDateTime::currentDateTimeUtc()));
        default:
            return {};
    }
}

void LibraryTrashModel::restore(const QString& noteID) {
    const QUuid id = QUuid::fromString(noteID);
    if (!id.isNull()) library_.restore(id);
}

void LibraryTrashModel::deleteNow(const QString& noteID) {
    const QUuid id = QUuid::fromString(noteID);
    // Only a note that is still in the Trash is deleted from here.
    const bool trashed =
        std::any_of(library_.trashed().cbegin(), library_.trashed().cend(), [&](const Note& n) { return n.id == id; });
    if (trashed) library_.deletePermanently(id);
}

void LibraryTrashModel::emptyTrash() {
    library_.emptyTrash();
}

}  // namespace corvella

#include "moc_LibraryTrashModel.cpp"
