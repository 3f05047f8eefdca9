#include "TessalineUI/KeyedRows.h"

#include <QSet>

namespace tessaline {

int KeyedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

void KeyedListModel::rebuildIndex() const {
    index_.clear();
    index_.reserve(keys_.size());
    for (qsizetype i = 0; i < keys_.size(); ++i) index_.insert(keys_[i], int(i));
    indexValid_ = true;
}

int KeyedListModel::rowOf(const QString& key) const {
    if (!indexValid_) rebuildIndex();
    return index_.value(key, -1);
}

void KeyedListModel::rowChanged(const QString& key) {
    const int row = rowOf(key);
    if (row >= 0) emit dataChanged(index(row), index(row));
}

void KeyedListModel::applyRows(const QStringList& keys, const QVariantList& givenValues) {
    const bool withValues = givenValues.size() == keys.size();
    const QVariantList values = withValues ? givenValues : QVariantList(keys.size());
    const int before = count();
    const QSet<QString> wanted(keys.begin(), keys.end());
    if (wanted.size() != keys.size() || wantsReset(keys)) {
        resetRows(keys, values);
        return;
    }
    // Rows that went, back to front, a run at a time. Each edit drops the key index before it is
    // told: a slot of the signal may ask for a row and must not rebuild it from the rows before.
    for (qsizetype last = keys_.size() - 1; last >= 0;) {
        if (wanted.contains(keys_[last])) {
            --last;
            continue;
        }
        qsizetype first = last;
        while (first > 0 && !wanted.contains(keys_[first - 1])) --first;
        beginRemoveRows({}, int(first), int(last));
        keys_.remove(first, last - first + 1);
        values_.remove(first, last - first + 1);
        indexValid_ = false;
        endRemoveRows();
        last = first - 1;
    }
    const QSet<QString> kept(keys_.begin(), keys_.end());
    QList<bool> changed(keys.size(), false);
    for (qsizetype i = 0; i < keys.size();) {
        if (i < keys_.size() && keys_[i] == keys[i]) {
            if (withValues && values_[i] != values[i]) {
                values_[i] = values[i];
                changed[i] = true;
            }
            ++i;
            continue;
        }
        if (kept.contains(keys[i])) {
            qsizetype from = i + 1;
            while (keys_[from] != keys[i]) ++from;
            beginMoveRows({}, int(from), int(from), {}, int(i));
            keys_.move(from, i);
            values_.move(from, i);
            indexValid_ = false;
            endMoveRows();
            continue;  // compared on the next pass
        }
        qsizetype end = i + 1;
        while (end < keys.size() && !kept.contains(keys[end])) ++end;
        beginInsertRows({}, int(i), int(end - 1));
        for (qsizetype j = i; j < end; ++j) {
            keys_.insert(j, keys[j]);
            values_.insert(j, values[j]);
        }
        indexValid_ = false;
        endInsertRows();
        i = end;
    }
    for (qsizetype first = 0; first < changed.size();) {
        if (!changed[first]) {
            ++first;
            continue;
        }
        qsizetype last = first;
        while (last + 1 < changed.size() && changed[last + 1]) ++last;
        emit dataChanged(index(int(first)), index(int(last)));
        first = last + 1;
    }
    if (before != count()) emit countChanged();
}

void KeyedListModel::resetRows(const QStringList& keys, const QVariantList& values) {
    const int before = count();
    beginResetModel();
    keys_ = keys;
    values_ = values.size() == keys.size() ? values : QVariantList(keys.size());
    indexValid_ = false;
    endResetModel();
    if (before != count()) emit countChanged();
}

bool KeyedListModel::wantsReset(const QStringList& keys) const {
    if (!policy_.onReorder && policy_.mostRuns < 0) return false;
    const auto tooMany = [&](int runs) { return policy_.mostRuns >= 0 && runs > policy_.mostRuns; };
    QHash<QString, qsizetype> next;
    next.reserve(keys.size());
    for (qsizetype i = 0; i < keys.size(); ++i) next.insert(keys[i], i);
    int leaving = 0;
    qsizetype lastKeptAt = -1;
    bool inRun = false;
    for (const QString& key : keys_) {
        const auto at = next.constFind(key);
        const bool goes = at == next.cend();
        if (goes && !inRun) ++leaving;
        inRun = goes;
        if (goes) continue;
        if (policy_.onReorder && *at < lastKeptAt) return true;
        lastKeptAt = *at;
    }
    if (tooMany(leaving)) return true;
    if (policy_.mostRuns < 0) return false;
    int coming = 0;
    inRun = false;
    for (const QString& key : keys) {
        const bool comes = rowOf(key) < 0;
        if (comes && !inRun) ++coming;
        inRun = comes;
    }
    return tooMany(coming);
}

QVariant KeyedRows::data(const QModelIndex& index, int role) const {
    if (role != RowRole || !index.isValid() || index.row() >= count()) return {};
    return valueAt(index.row());
}

QHash<int, QByteArray> KeyedRows::roleNames() const {
    return {{RowRole, "modelData"}};
}

QVariant KeyedRows::get(int row) const {
    return row >= 0 && row < count() ? valueAt(row) : QVariant();
}

void KeyedRows::setRows(const QVariantList& rows) {
    rows_ = rows;
    apply();
    emit rowsChanged();
}

void KeyedRows::setKey(const QString& key) {
    if (key == key_) return;
    key_ = key;
    apply();
    emit keyChanged();
}

void KeyedRows::apply() {
    QStringList keys;
    keys.reserve(rows_.size());
    for (const QVariant& row : std::as_const(rows_))
        keys.append(key_.isEmpty() ? row.toString() : row.toMap().value(key_).toString());
    applyRows(keys, rows_);
}

}  // namespace tessaline

#include "moc_KeyedRows.cpp"
