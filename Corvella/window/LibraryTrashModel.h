#pragma once

#include "Corvella/library/NotesLibrary.h"

#include "TessalineUI/KeyedRows.h"

#include <QtQml/qqmlregistration.h>

namespace corvella {

// The notes in the Trash with the days each has left, and the three ways out of it. A change to the
// Trash moves, adds and removes rows by note, so the other rows' delegates stay as they are.
class LibraryTrashModel : public tessaline::KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    // The library is still reading its notes, the Trash's among them.
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)

public:
    enum Role { NoteIdRole = Qt::UserRole + 1, TitleRole, DaysLeftRole };

    // In QML (`LibraryTrashModel {}`, for the Archive settings page) it follows the shared library.
    explicit LibraryTrashModel(QObject* parent = nullptr);
    explicit LibraryTrashModel(NotesLibrary& library, QObject* parent = nullptr);

    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    static QString daysLeftText(int days);
    bool isLoading() const { return library_.isLoading(); }

    Q_INVOKABLE void restore(const QString& noteID);
    Q_INVOKABLE void deleteNow(const QString& noteID);
    Q_INVOKABLE void emptyTrash();

signals:
    void loadingChanged();

private:
    void update();

    NotesLibrary& library_;
};

}  // namespace corvella
