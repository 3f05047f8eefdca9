#pragma once

#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

#include <QtQml/qqmlregistration.h>

namespace corvella {

class NotesLibrary;
class LibraryState;

// The library window's notice of a version kept beside its note (`NotesLibrary::keptBeside`): which two notes,
// and a button to open each. The oldest the user has not seen shows, one at a time; opening the note beside, from
// the notice or anywhere in the window, or putting the notice away, counts as seen.
class KeptBesideNotice final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the library window")
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(QString noteTitle READ noteTitle NOTIFY changed)
    Q_PROPERTY(QString besideTitle READ besideTitle NOTIFY changed)

public:
    KeptBesideNotice(NotesLibrary& library, LibraryState& state, QObject* parent = nullptr);

    bool shown() const { return current_.has_value(); }
    QString text() const;
    QString noteTitle() const;
    QString besideTitle() const;

    Q_INVOKABLE void openBeside();
    Q_INVOKABLE void openNote();
    Q_INVOKABLE void dismiss();

signals:
    void changed();

private:
    struct Shown {
        QUuid note;
        QUuid beside;
        QString noteTitle;
        QString besideTitle;
        bool operator==(const Shown&) const = default;
    };
    void follow();
    // The note opened is the one beside: seen.
    void followOpenNote();

    NotesLibrary& library_;
    LibraryState& state_;
    std::optional<Shown> current_;
};

}  // namespace corvella
