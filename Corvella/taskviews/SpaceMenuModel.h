#pragma once

#include <QtQml/qqmlparserstatus.h>
#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVariantList>

namespace corvella {

class NotesLibrary;

// A note's Space menu: its label (the note's Space, or "No Space") and its entries, "No Space" then every
// Space in the library's order. Choosing files the note at once; nothing is undone or remembered here.
class SpaceMenuModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QString noteID READ noteID WRITE setNoteID NOTIFY changed)
    // The notes library that holds the note; the task views' own until an owner gives its library.
    Q_PROPERTY(QObject* library READ libraryObject WRITE setLibraryObject NOTIFY changed)
    Q_PROPERTY(bool inSpace READ inSpace NOTIFY changed)
    Q_PROPERTY(QString spaceName READ spaceName NOTIFY changed)
    // The Space's colour, or undefined when it has none that reads as one.
    Q_PROPERTY(QVariant spaceColor READ spaceColor NOTIFY changed)
    // {id, name} per Space, in list order.
    Q_PROPERTY(QVariantList spaces READ spaces NOTIFY changed)

public:
    // The task views' notes library unless the owner gives one before the menu is complete.
    explicit SpaceMenuModel(QObject* parent = nullptr);
    explicit SpaceMenuModel(NotesLibrary& library, QObject* parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;

    QString noteID() const;
    QObject* libraryObject() const;
    void setLibraryObject(QObject* library);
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
    void follow(NotesLibrary* library);
    QPointer<NotesLibrary> library_;
    QUuid note_;
};

}  // namespace corvella
