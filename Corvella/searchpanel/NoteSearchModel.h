#pragma once

#include "Corvella/notes/NoteMatchFolder.h"
#include "Corvella/searchpanel/NoteSearchResults.h"
#include "Corvella/spaces/Space.h"

#include <QAbstractListModel>
#include <QDateTime>
#include <functional>
#include <optional>

namespace corvella {

// The search panel's state: the snapshot of the library taken at opening, the query, the results
// (at most 40) and the highlighted row. The rows are the list model the view draws.
class NoteSearchModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(int selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(int focusRequest READ focusRequest NOTIFY focusRequestChanged)
    Q_PROPERTY(int count READ count NOTIFY resultsChanged)
    Q_PROPERTY(bool hasSelectedNote READ hasSelectedNote NOTIFY hasSelectedNoteChanged)
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, SnippetRole, SpaceNameRole, DateTextRole, SymbolRole };

    explicit NoteSearchModel(QObject* parent = nullptr);

    // Fresh snapshot for an opening: the query is cleared (recent notes, first row highlighted) and
    // the field asked to take focus. The notes are folded for searching on a worker thread; a query
    // typed before the folds are ready is answered when they are.
    void load(const QList<Note>& notes, const QList<Space>& spaces);
    // Notes that arrive while the panel is open (the library's first read landing): the query and the
    // field's focus stay as they are.
    void replaceNotes(const QList<Note>& notes, const QList<Space>& spaces);
    void refresh();
    Q_INVOKABLE void moveSelection(int step);
    std::optional<Note> selectedNote() const;
    std::optional<Space> spaceOfNote(const Note& note) const;

    const QString& query() const { return query_; }
    // Every assignment refreshes, an equal text included.
    void setQuery(const QString& query);
    int selection() const { return selection_; }
    void setSelection(int selection);
    int focusRequest() const { return focusRequest_; }
    int count() const { return int(results_.size()); }
    bool hasSelectedNote() const { return selectedNote().has_value(); }
    const QList<Note>& results() const { return results_; }
    const QList<Note>& notes() const { return notes_; }

    // The clock of the rows' relative dates.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void queryChanged();
    void selectionChanged();
    void focusRequestChanged();
    void resultsChanged();
    void hasSelectedNoteChanged();

private:
    QString query_;
    QList<Note> results_;
    int selection_ = 0;
    QList<Space> spaces_;
    int focusRequest_ = 0;
    QList<Note> notes_;
    NoteMatchFolder folder_;
};

}  // namespace corvella
