#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <QVariantList>

#include <QtQml/qqmlregistration.h>

namespace tessaline {

// A list model whose rows are known by a stable key. A new list is applied with row-level removes,
// moves, inserts and changes, never a reset, so a view's delegates (their focus, timers, animations
// and expanded state) live exactly as long as their row does.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    int count() const { return int(keys_.size()); }
    const QStringList& keys() const { return keys_; }
    // -1 when no row has the key.
    int rowOf(const QString& key) const;

    // Brings the rows to `keys`, in that order, with `values` beside them (empty: no value is kept).
    // A kept row whose value differs is reported changed. Duplicate keys cannot be told apart and
    // reset the model.
    void applyRows(const QStringList& keys, const QVariantList& values = {});
    // Reports one row's data changed, by key; nothing when no row has it.
    void rowChanged(const QString& key);
    // Brings the rows to `keys` with a reset, whatever changed.
    void resetRows(const QStringList& keys, const QVariantList& values = {});

signals:
    void countChanged();

protected:
    const QVariant& valueAt(int row) const { return values_[row]; }

    // When a new list would reorder the rows kept, or bring or take rows in more than `mostRuns`
    // separate runs, `applyRows` resets instead: a long list redoes many scattered changes (a
    // search narrowing thousands of rows) more slowly than a fresh list. By default every change
    // is told row by row.
    struct ResetPolicy {
        bool onReorder = false;
        int mostRuns = -1;  // -1: any number
    };
    void setResetPolicy(ResetPolicy policy) { policy_ = policy; }

private:
    void rebuildIndex() const;
    bool wantsReset(const QStringList& keys) const;

    QStringList keys_;
    QVariantList values_;
    mutable QHash<QString, int> index_;
    mutable bool indexValid_ = false;
    ResetPolicy policy_;
};

// For QML: a view's model over a list published whole (a list property that a model re-publishes on
// every change). Each row is `modelData` in the delegate, as with a plain list.
//     model: KeyedRows { rows: vocabulary.rows; key: "id" }
class KeyedRows : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList rows READ rows WRITE setRows NOTIFY rowsChanged)
    // The field of a row (a map) that names it; empty: the row itself (a list of strings).
    Q_PROPERTY(QString key READ key WRITE setKey NOTIFY keyChanged)
public:
    using KeyedListModel::KeyedListModel;

    enum Role { RowRole = Qt::UserRole + 1 };
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    QVariantList rows() const { return rows_; }
    void setRows(const QVariantList& rows);
    const QString& key() const { return key_; }
    void setKey(const QString& key);
    Q_INVOKABLE QVariant get(int row) const;

signals:
    void rowsChanged();
    void keyChanged();

private:
    void apply();

    QVariantList rows_;
    QString key_ = QStringLiteral("id");
};

}  // namespace tessaline
