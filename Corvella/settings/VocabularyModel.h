#pragma once

#include "TessalineDictation/postprocessing/WordReplacement.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QSet>
#include <QVariantList>
#include <optional>

namespace tessaline {
class Preferences;
}

namespace corvella {

// The Vocabulary pane's word replacements: the typed ones (stored on every change) and the learned
// ones (edited in the learned store), with search, filter, editing and deletion.
class VocabularyModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY rowsChanged)
    // "all", "typed" or "learned".
    Q_PROPERTY(QString filter READ filter WRITE setFilter NOTIFY rowsChanged)
    // [{id, heard, written, learned, editing, selected}] as the list shows them.
    Q_PROPERTY(QVariantList rows READ rowsVariant NOTIFY rowsChanged)
    Q_PROPERTY(bool hasWords READ hasWords NOTIFY rowsChanged)
    Q_PROPERTY(bool showsLearned READ showsLearned NOTIFY rowsChanged)
    Q_PROPERTY(int pendingRemovalCount READ pendingRemovalCount NOTIFY pendingRemovalChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY rowsChanged)
    Q_PROPERTY(QString editing READ editingText NOTIFY rowsChanged)
public:
    using Entry = tessaline::WordReplacement;
    enum class Filter { all, typed, learned };
    struct Row {
        Entry entry;
        bool isLearned = false;
    };

    explicit VocabularyModel(QObject* parent = nullptr);
    explicit VocabularyModel(tessaline::Preferences& prefs, QObject* parent = nullptr);

    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    QString filter() const;
    void setFilter(const QString& filter);
    QList<Row> visibleRows() const;
    QVariantList rowsVariant() const;
    bool hasWords() const;
    bool showsLearned() const;
    const QList<Entry>& entries() const { return entries_; }
    const QList<Entry>& learned() const { return learned_; }
    const QSet<QUuid>& selection() const { return selection_; }
    std::optional<QUuid> editing() const { return editing_; }
    QString editingText() const;
    int pendingRemovalCount() const { return int(pendingRemoval_.size()); }
    bool hasSelection() const { return !selection_.isEmpty(); }

    Q_INVOKABLE void addReplacement();
    Q_INVOKABLE void startEditing(const QString& id);
    Q_INVOKABLE void commitEditing();
    Q_INVOKABLE void setSelected(const QString& id, bool selected, bool extend);
    // The edited row's fields, as typed.
    Q_INVOKABLE void setHeard(const QString& id, const QString& typed);
    Q_INVOKABLE void setWritten(const QString& id, const QString& typed);
    // Delete key and context menu: one at once, two or more after a confirmation.
    Q_INVOKABLE void requestRemoval(const QStringList& ids);
    Q_INVOKABLE void requestRemovalOfSelection();
    Q_INVOKABLE void confirmRemoval();
    Q_INVOKABLE void cancelRemoval();
    // The minus button and the swipe: at once, never asking.
    Q_INVOKABLE void removeSelected();
    void removeEntries(const QSet<QUuid>& ids);
    void reloadLearned();

signals:
    void rowsChanged();
    void pendingRemovalChanged();

private:
    void update(const Entry& changed);
    void saveEntries();
    Entry* find(const QUuid& id, bool* isLearned);

    tessaline::Preferences& prefs_;
    QList<Entry> entries_;
    QList<Entry> learned_;
    QString query_;
    Filter filter_ = Filter::all;
    QSet<QUuid> selection_;
    QSet<QUuid> pendingRemoval_;
    std::optional<QUuid> editing_;
};

}  // namespace corvella
