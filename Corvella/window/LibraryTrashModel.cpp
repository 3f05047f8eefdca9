#include "Corvella/window/LibraryTrashModel.h"

#include "Corvella/notelist/NoteListActions.h"

#include <QCoreApplication>

namespace corvella {

LibraryTrashModel::LibraryTrashModel(QObject* parent) : LibraryTrashModel(NotesLibrary::shared(), parent) {}

LibraryTrashModel::LibraryTrashModel(NotesLibrary& library, QObject* parent)
    : KeyedListModel(parent), library_(library) {
    connect(&library_, &NotesLibrary::trashedChanged, this, &LibraryTrashModel::update);
    connect(&library_, &NotesLibrary::loadingChanged, this, &LibraryTrashModel::loadingChanged);
    update();
}

// Each row keeps its note's title and days left as of the last change to the Trash.
void LibraryTrashModel::update() {
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QStringList keys;
    QVariantList values;
    for (const Note& note : library_.trashed()) {
        keys << NoteListActions::dragText(note.id);
        values << QVariantMap{{QStringLiteral("title"), note.title},
                              {QStringLiteral("daysLeft"), daysLeftText(NotesLibrary::daysLeftInTrash(note, now))}};
    }
    applyRows(keys, values);
}

QHash<int, QByteArray> LibraryTrashModel::roleNames() const {
    return {{NoteIdRole, "noteID"}, {TitleRole, "title"}, {DaysLeftRole, "daysLeft"}};
}

QString LibraryTrashModel::daysLeftText(int days) {
    if (days == 1) return QCoreApplication::translate("LibraryTrashList", "1 day left");
    return QCoreApplication::translate("LibraryTrashList", "%1 days left").arg(days);
}

QVariant LibraryTrashModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= count()) return {};
    switch (role) {
        case NoteIdRole:
            return keys()[index.row()];
        case TitleRole:
            return valueAt(index.row()).toMap().value(QStringLiteral("title"));
        case DaysLeftRole:
            return valueAt(index.row()).toMap().value(QStringLiteral("daysLeft"));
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
