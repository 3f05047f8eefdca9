#include "TessalineUI/KeyedRows.h"

#include <gtest/gtest.h>
#include <QRandomGenerator>

namespace {

// Opens the reset policy to the tests.
class Keyed : public tessaline::KeyedListModel {
public:
    using KeyedListModel::KeyedListModel;
    using KeyedListModel::setResetPolicy;
    using KeyedListModel::valueAt;
    QVariant data(const QModelIndex& index, int) const override {
        return index.isValid() && index.row() < count() ? valueAt(index.row()) : QVariant();
    }
};

// A plain copy of the rows kept by the model's own signals, as a view keeps its items.
struct Mirror {
    QStringList keys;
    QString fault;

    explicit Mirror(Keyed& model) {
        auto read = [&model](int row) { return model.index(row).data().toString(); };
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model,
                         [this, &model, read](const QModelIndex&, int first, int last) {
                             for (int row = first; row <= last; ++row) keys.insert(row, read(row));
                             check(model, "insert");
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model,
                         [this, &model](const QModelIndex&, int first, int last) {
                             keys.remove(first, last - first + 1);
                             check(model, "remove");
                         });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &model,
                         [this, &model](const QModelIndex&, int first, int last, const QModelIndex&, int to) {
                             const QStringList moving = keys.mid(first, last - first + 1);
                             keys.remove(first, moving.size());
                             if (to > first) to -= int(moving.size());
                             for (qsizetype i = 0; i < moving.size(); ++i) keys.insert(to + i, moving[i]);
                             check(model, "move");
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this, &model, read] {
            keys.clear();
            for (int row = 0; row < model.rowCount(); ++row) keys << read(row);
            check(model, "reset");
        });
    }
    // Inside every signal the model's rows, as told so far, and its key index agree.
    void check(const Keyed& model, const char* signal) {
        if (!fault.isEmpty()) return;
        if (keys != model.keys()) {
            fault = u"after %1 the rows told are %2, the model has %3"_qs.arg(
                QString::fromLatin1(signal), keys.join(u','), model.keys().join(u','));
            return;
        }
        for (qsizetype row = 0; row < keys.size(); ++row)
            if (model.rowOf(keys[row]) != row) {
                fault = u"after %1 rowOf(%2) is %3, not %4"_qs.arg(QString::fromLatin1(signal), keys[row])
                            .arg(model.rowOf(keys[row]))
                            .arg(row);
                return;
            }
    }
};

QStringList letters(const char* text) {
    QStringList out;
    for (const char* c = text; *c; ++c) out << QString(QLatin1Char(*c));
    return out;
}

// Read from a row signal during an apply, the key index answers for the rows as they are then, and
// after it for the rows as they end.
TEST(KeyedListModel, RowOfFromARowSignalLeavesTheIndexRight) {
    Keyed model;
    model.applyRows(letters("abcd"), QVariantList{u"a"_qs, u"b"_qs, u"c"_qs, u"d"_qs});
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [&] { model.rowOf(u"c"_qs); });
    model.applyRows(letters("xcd"), QVariantList{u"x"_qs, u"c"_qs, u"d"_qs});
    EXPECT_EQ(model.rowOf(u"x"_qs), 0);
    EXPECT_EQ(model.rowOf(u"c"_qs), 1);
    EXPECT_EQ(model.rowOf(u"d"_qs), 2);
    EXPECT_EQ(model.rowOf(u"a"_qs), -1);
}

// Random filters, clears, inserts, removes and moves, under each reset policy: after every apply the
// model holds exactly the list given, and at every signal the rows it has told a view match its own.
TEST(KeyedListModel, RandomChangesKeepTheRowsAViewWasToldEqualToTheList) {
    struct Policy {
        const char* what;
        bool onReorder;
        int mostRuns;
    };
    for (const Policy& policy : {Policy{"row by row", false, -1}, Policy{"resets on a new order or many runs", true, 3}}) {
        SCOPED_TRACE(policy.what);
        QRandomGenerator random(20261216);
        Keyed model;
        model.setResetPolicy({.onReorder = policy.onReorder, .mostRuns = policy.mostRuns});
        Mirror mirror(model);
        QStringList pool;
        for (int i = 0; i < 40; ++i) pool << u"k%1"_qs.arg(i);
        QStringList all = pool.mid(0, 12);
        QStringList list;
        for (int step = 0; step < 1500; ++step) {
            switch (random.bounded(6)) {
                case 0: {  // a filter: a random part of the whole list, in its order
                    list.clear();
                    for (const QString& key : std::as_const(all))
                        if (random.bounded(3) == 0) list << key;
                    break;
                }
                case 1:  // cleared
                    list = all;
                    break;
                case 2: {  // a note comes
                    const QString key = pool[random.bounded(int(pool.size()))];
                    if (!all.contains(key)) all.insert(random.bounded(int(all.size()) + 1), key);
                    list = all;
                    break;
                }
                case 3:  // a note goes
                    if (!all.isEmpty()) all.removeAt(random.bounded(int(all.size())));
                    list = all;
                    break;
                case 4:  // a note moves (pinned, edited)
                    if (all.size() > 1) all.move(random.bounded(int(all.size())), random.bounded(int(all.size())));
                    list = all;
                    break;
                case 5:  // shuffled
                    list = all;
                    for (qsizetype i = list.size() - 1; i > 0; --i) list.swapItemsAt(i, random.bounded(int(i) + 1));
                    break;
            }
            QVariantList values;
            for (const QString& key : std::as_const(list)) values << key;
            model.applyRows(list, values);
            ASSERT_TRUE(mirror.fault.isEmpty()) << "step " << step << ": " << mirror.fault.toStdString();
            ASSERT_EQ(model.keys(), list) << "step " << step;
            for (qsizetype row = 0; row < list.size(); ++row) {
                ASSERT_EQ(model.rowOf(list[row]), row) << "step " << step;
                ASSERT_EQ(model.index(int(row)).data().toString(), list[row]) << "step " << step;
            }
        }
    }
}

}  // namespace
