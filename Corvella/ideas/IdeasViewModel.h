#pragma once

#include "Corvella/notes/RepurposeTarget.h"

#include <QtQml/qqmlregistration.h>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QVariantList>
#include <QVariantMap>
#include <expected>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

class IdeasLibrary;
class LibraryState;
class NotesLibrary;
struct Idea;

// What writing from an idea reaches; the app fills it at launch. Writing left empty answers with a failure.
struct IdeaWritingServices {
    // The piece's text, or the failure's message.
    std::function<QCoro::Task<std::expected<QString, QString>>(Idea, RepurposeTarget)> write;
    std::function<void(const QString&)> copyText;
    // What to say instead of offering to write when this copy has no server to send it to; empty while it
    // has one. None: a server is taken as there.
    std::function<QString()> noServer;

    static IdeaWritingServices& standard();
};

// The ideas list of the library window and the idea open in it. Rows are rebuilt when the ideas change
// or a note comes or goes, not when a note is merely edited.
class IdeasViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The window's LibraryState: which idea is open, and where a source's note opens.
    Q_PROPERTY(QObject* navigation READ navigationObject WRITE setNavigationObject NOTIFY navigationChanged)
    // The NotesLibrary whose notes coming and going changes which ideas are shown.
    Q_PROPERTY(QObject* notes READ notesObject WRITE setNotesObject NOTIFY notesChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString emptySymbol READ emptySymbol CONSTANT)
    Q_PROPERTY(QString emptyTitle READ emptyTitle CONSTANT)
    // Says why the list is empty: no idea shared yet, or nothing reads the notes for ideas here.
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY emptyMessageChanged)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY rowsChanged)
    Q_PROPERTY(bool showsIdea READ showsIdea NOTIFY openIdeaChanged)
    Q_PROPERTY(QVariantMap openIdea READ openIdea NOTIFY openIdeaChanged)
    // The kind of piece being written from the open idea, or empty; and the last failure of writing from it.
    Q_PROPERTY(QString writingTarget READ writingTarget NOTIFY writingChanged)
    Q_PROPERTY(QString writeFailure READ writeFailure NOTIFY writingChanged)
    Q_PROPERTY(QString noServer READ noServer NOTIFY openIdeaChanged)

public:
    explicit IdeasViewModel(QObject* parent = nullptr);
    ~IdeasViewModel() override;

    // The library new models show; IdeasLibrary::shared() when null.
    static IdeasLibrary*& standardLibrary();

    IdeasLibrary& ideas() const { return *ideas_; }
    // Out of line: the state is only declared here, and its pointer's conversion needs it whole.
    LibraryState* navigation() const;
    void setNavigation(LibraryState* state);
    void setNotes(NotesLibrary* notes);
    QObject* navigationObject() const;
    void setNavigationObject(QObject* state);
    QObject* notesObject() const;
    void setNotesObject(QObject* notes);

    QString title() const;
    QString subtitle() const;
    QString emptySymbol() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    // Each: id, text (title or sentence), sentence, count ("3 notes"), date, accessibleName.
    const QVariantList& rows() const { return rows_; }
    // Whether the open idea is one the library holds; otherwise the list shows.
    bool showsIdea() const { return !openIdea_.isEmpty(); }
    // id, heading, sentence, title, date, sources (noteID, noteTitle, date, quote, available,
    // accessibleName), creations (target, title, text) and the kinds not written yet (target, title, detail,
    // symbol); empty when no idea shows.
    const QVariantMap& openIdea() const { return openIdea_; }
    QString writingTarget() const;
    QString writeFailure() const;
    QString noServer() const;

    Q_INVOKABLE void open(const QString& ideaID);
    Q_INVOKABLE void back();
    // Opens the source's note over all notes; the open idea is kept for the way back.
    Q_INVOKABLE void openSource(const QString& noteID);
    // Writes a piece of this kind from the open idea and keeps it on the idea; `again` replaces the one
    // there. One piece at a time per idea.
    Q_INVOKABLE void write(const QString& target, bool again);
    Q_INVOKABLE void deleteCreation(const QString& target);
    Q_INVOKABLE void copyText(const QString& text);
    Q_INVOKABLE void dismissFailure();

signals:
    void navigationChanged();
    void notesChanged();
    void rowsChanged();
    void openIdeaChanged();
    void emptyMessageChanged();
    void writingChanged();

private:
    void followNotes();
    void rebuildRows();
    void rebuildOpenIdea();
    QVariantMap ideaDetail(const Idea& idea) const;
    std::optional<QUuid> openID() const;
    QCoro::Task<> runWrite(Idea idea, RepurposeTarget target);

    IdeasLibrary* ideas_;
    QPointer<LibraryState> navigation_;
    QPointer<NotesLibrary> notes_;
    QSet<QUuid> live_;
    QVariantList rows_;
    QVariantMap openIdea_;
    // By idea: the kind being written, and the last failure; a write goes on when the idea is left.
    QHash<QUuid, RepurposeTarget> writing_;
    QHash<QUuid, QString> failures_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace corvella
