#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QUuid>
#include <QVariantList>

namespace corvella {

class NotesLibrary;

// A note's Space menu: its label (the note's Space, or "No Space") and its entries, "No Space" then every
// Space in the library's order. Choosing files the note at once; nothing is undone or remembered here.
class SpaceMenuModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString noteID READ noteID WRITE setNoteID NOTIFY changed)
    Q_PROPERTY(bool inSpace READ inSpace NOTIFY changed)
    Q_PROPERTY(QString spaceName READ spaceName NOTIFY changed)
    // The Space's colour, or undefined when it has none that reads as one.
    Q_PROPERTY(QVariant spaceColor READ spaceColor NOTIFY changed)
    // {id, name} per Space, in list order.
    Q_PROPERTY(QVariantList spaces READ spaces NOTIFY changed)

public:
    explicit SpaceMenuModel(QObject* parent = nullptr);
    // The task views' notes library when none is given.
    explicit SpaceMenuModel(NotesLibrary& library, QObject* parent = nullptr);

    QString noteID() const;
    void setNoteID(const QString& id);
    bool inSpace() const;
    QString spaceName() const;
    QVariant spaceColor() const;
    QVariantList spaces() const;

    // An empty id is "No Space". A Space deleted meanwhile files the note in none.
    Q_INVOKABLE void choose(const QString& spaceID);

signals:
    void changed();

private:
    NotesLibrary* library_;
    QUuid note_;
};

}  // namespace corvella
