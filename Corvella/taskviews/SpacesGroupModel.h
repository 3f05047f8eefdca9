#pragma once

#include "Corvella/spaces/Space.h"

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QVariantList>

namespace corvella {

class NotesLibrary;

// The ten colours a Space can have, in the order of the swatch grid.
struct SpaceSwatch {
    QString ramp;
    QString hex;
    static const QList<SpaceSwatch>& palette();
};

// The Spaces settings group: create, edit, move and delete Spaces of the notes library. Holds only what
// is being typed; every change goes through the library.
class SpacesGroupModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QVariantList spaces READ spaces NOTIFY changed)
    Q_PROPERTY(QVariantList palette READ paletteList CONSTANT)
    Q_PROPERTY(QString newName MEMBER newName_ NOTIFY changed)
    Q_PROPERTY(QString newDescription MEMBER newDescription_ NOTIFY changed)
    Q_PROPERTY(QString newColor MEMBER newColor_ NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    Q_PROPERTY(QString problem READ problem NOTIFY changed)
    Q_PROPERTY(QString renaming READ renaming NOTIFY changed)
    Q_PROPERTY(QString renameText MEMBER renameText_ NOTIFY changed)
    Q_PROPERTY(QString renameDescription MEMBER renameDescription_ NOTIFY changed)
    Q_PROPERTY(QString renameColor MEMBER renameColor_ NOTIFY changed)

public:
    explicit SpacesGroupModel(QObject* parent = nullptr);
    // The task views' notes library when none is given.
    explicit SpacesGroupModel(NotesLibrary& library, QObject* parent = nullptr);

    QVariantList spaces() const;
    static QVariantList paletteList();
    bool canCreate() const { return Space::normalizedName(newName_).has_value(); }
    QString problem() const { return problem_; }
    QString renaming() const;

    void setNewName(const QString& v) {
        newName_ = v;
        emit changed();
    }
    void setNewColor(const QString& v) {
        newColor_ = v;
        emit changed();
    }
    void setRenameText(const QString& v) {
        renameText_ = v;
        emit changed();
    }

    Q_INVOKABLE void create();
    Q_INVOKABLE void startRename(const QString& id);
    Q_INVOKABLE void commitRename();
    Q_INVOKABLE void move(const QString& id, int offset);
    Q_INVOKABLE void remove(const QString& id);
    // The swatch grid's tap: the same colour clears, another replaces.
    Q_INVOKABLE static QString toggledColor(const QString& current, const QString& tapped);

signals:
    void changed();

private:
    NotesLibrary* library_;
    QString newName_, newDescription_, newColor_;
    QString problem_;
    std::optional<QUuid> renaming_;
    QString renameText_, renameDescription_, renameColor_;
};

}  // namespace corvella
