#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace tessaline {
class Clock;
}

namespace corvella {

class NotesLibrary;

// The archived notes of the library, with restore and delete.
class ArchivePaneModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // [{id, title, symbol}] of the archived notes, in the library's order; `title` is what the row
    // and its buttons' names show ("Untitled" for an empty title).
    Q_PROPERTY(QVariantList archived READ archived NOTIFY archivedChanged)
public:
    explicit ArchivePaneModel(QObject* parent = nullptr);
    ArchivePaneModel(NotesLibrary& library, tessaline::Clock& clock, QObject* parent = nullptr);

    QVariantList archived() const;
    Q_INVOKABLE void restore(const QString& id);
    Q_INVOKABLE void remove(const QString& id);

signals:
    void archivedChanged();

private:
    NotesLibrary& library_;
    tessaline::Clock& clock_;
};

}  // namespace corvella
