#include "Corvella/searchpanel/NoteSearchModel.h"

#include "TessalineUtils/ShownText.h"

namespace corvella {

NoteSearchModel::NoteSearchModel(QObject* parent) : QAbstractListModel(parent) {
    // A query typed while the notes were being folded is answered now.
    connect(&folder_, &NoteMatchFolder::folded, this, [this] {
        if (!query_.trimmed().isEmpty()) refresh();
    });
}

void NoteSearchModel::load(const QList<Note>& notes, const QList<Space>& spaces) {
    notes_ = notes;
    folder_.prepare(notes_);
    spaces_ = spaces;
    setQuery(QString());
    ++focusRequest_;
    emit focusRequestChanged();
}

void NoteSearchModel::replaceNotes(const QList<Note>& notes, const QList<Space>& spaces) {
    notes_ = notes;
    folder_.prepare(notes_);
    spaces_ = spaces;
    refresh();
}

void NoteSearchModel::setQuery(const QString& query) {
    const bool changed = query != query_;
    query_ = query;
    if (changed) emit queryChanged();
    refresh();
}

void NoteSearchModel::refresh() {
    // The rows stay as they are until the folds for these notes are ready.
    if (!query_.trimmed().isEmpty() && !folder_.follow(notes_)) return;
    const bool hadNote = hasSelectedNote();
    beginResetModel();
    results_ = searchResults(query_, notes_, folder_.cache());
    endResetModel();
    emit resultsChanged();
    // Every change of the query puts the highlight back on the first row.
    if (selection_ != 0) {
        selection_ = 0;
        emit selectionChanged();
    }
    if (hasSelectedNote() != hadNote) emit hasSelectedNoteChanged();
}

void NoteSearchModel::setSelection(int selection) {
    if (selection == selection_) return;
    const bool hadNote = hasSelectedNote();
    selection_ = selection;
    emit selectionChanged();
    if (hasSelectedNote() != hadNote) emit hasSelectedNoteChanged();
}

void NoteSearchModel::moveSelection(int step) {
    if (results_.isEmpty()) return;
    setSelection(std::clamp(selection_ + step, 0, int(results_.size()) - 1));
}

std::optional<Note> NoteSearchModel::selectedNote() const {
    if (selection_ < 0 || selection_ >= results_.size()) return std::nullopt;
    return results_[selection_];
}

std::optional<Space> NoteSearchModel::spaceOfNote(const Note& note) const {
    if (!note.spaceID) return std::nullopt;
    for (const Space& space : spaces_)
        if (space.id == *note.spaceID) return space;
    return std::nullopt;
}

int NoteSearchModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(results_.size());
}

QVariant NoteSearchModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= results_.size()) return {};
    const Note& note = results_[index.row()];
    switch (role) {
        case IdRole:
            return note.id.toString(QUuid::WithoutBraces).toUpper();
        case TitleRole:
            return tessaline::shownText(note.title);
        // Built only for the rows the view shows.
        case SnippetRole:
            return tessaline::shownText(searchSnippet(note, query_));
        case SpaceNameRole: {
            const auto space = spaceOfNote(note);
            return space ? space->name : QString();
        }
        case DateTextRole:
            return relativeDateText(note.createdAt, now());
        case SymbolRole:
            return noteSymbolName(note);
        default:
            return {};
    }
}

QHash<int, QByteArray> NoteSearchModel::roleNames() const {
    return {{IdRole, "noteId"},           {TitleRole, "title"},       {SnippetRole, "snippet"},
            {SpaceNameRole, "spaceName"}, {DateTextRole, "dateText"}, {SymbolRole, "symbolName"}};
}

}  // namespace corvella

#include "moc_NoteSearchModel.cpp"
