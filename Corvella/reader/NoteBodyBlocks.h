#pragma once

#include "Corvella/reader/NoteMarkdown.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStringList>
#include <vector>

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The body's blocks for the reader, a row per piece shown. Only the text is kept: a piece's rich text is
// made when a view asks for it, so a million-character body costs the pieces in sight, not all of them.
class NoteBodyBlocks : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    enum Role { kindRole = Qt::UserRole + 1, levelRole, joinedRole, htmlRole };

    explicit NoteBodyBlocks(QObject* parent = nullptr);

    // Shows `text` with each occurrence of `quotes` tinted; nothing happens when both are as last shown.
    void show(const QString& text, const QStringList& quotes);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The row's rich text (what the view shows), for callers outside a view.
    QString html(int row) const;
    // Where the row's text starts in the text shown, and the row that shows the character at `offset`
    // (the last row for an offset past them all): the reader edits and reads again at the place read.
    Q_INVOKABLE int offsetOf(int row) const;
    Q_INVOKABLE int rowAt(int offset) const;

private:
    struct Row {
        qsizetype block = 0;
        qsizetype from = 0, length = 0;  // the piece, in the block's text
        bool joined = false;             // the piece goes on the block before it: no gap between them
    };
    QString text_;
    QStringList quotes_;
    QList<NoteMarkdown::Block> blocks_;
    QList<qsizetype> starts_;  // of each block's text in text_
    std::vector<Row> rows_;
    mutable QHash<int, QString> html_;
    // The long block whose pieces were last shown, read once for all of them.
    mutable qsizetype readBlock_ = -1;
    mutable NoteMarkdown::InlineText read_;
};

}  // namespace corvella
