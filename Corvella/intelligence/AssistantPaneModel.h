#pragma once

#include "Corvella/intelligence/AssistantThread.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QVariantList>
#include <functional>
#include <optional>

namespace corvella {

class NotesLibrary;

// What the Ask pane shows and does: the header, the welcome, one row per exchange and the
// composer's send rule, over the window's conversation. Scope is fixed when a question is asked.
class AssistantPaneModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(bool forNote READ forNote NOTIFY focusChanged)
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY headerChanged)
    Q_PROPERTY(bool canClear READ canClear NOTIFY headerChanged)
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY headerChanged)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY headerChanged)
    Q_PROPERTY(QString placeholder READ placeholder NOTIFY focusChanged)
    Q_PROPERTY(QString welcomeTitle READ welcomeTitle NOTIFY focusChanged)
    Q_PROPERTY(QString welcomeText READ welcomeText NOTIFY focusChanged)
    Q_PROPERTY(QVariantList suggestions READ suggestions NOTIFY focusChanged)

public:
    enum Role {
        QuestionRole = Qt::UserRole + 1,
        AnswerRole,
        HasAnswerRole,
        FailureRole,
        HasFailureRole,
        IsAskingRole,
        CanRetryRole,
        SourcesRole,
        ExchangeIdRole
    };

    struct Suggestion {
        int id;
        QString symbol;
        QString question;
    };
    static const QList<Suggestion>& acrossNotesSuggestions();
    static const QList<Suggestion>& aboutNoteSuggestions();

    AssistantPaneModel(AssistantThread& thread, NotesLibrary& library, QObject* parent = nullptr);

    // The note open in the window, if any; decides the scope of new questions.
    void setFocus(std::optional<Note> note);
    std::function<void(const Note&)> onOpen;

    bool forNote() const { return focus_.has_value(); }
    QString subtitle() const;
    bool canClear() const { return !thread_.exchanges().isEmpty() && !thread_.isAsking(); }
    bool isAsking() const { return thread_.isAsking(); }
    bool isEmpty() const { return thread_.exchanges().isEmpty(); }
    QString placeholder() const;
    QString welcomeTitle() const;
    QString welcomeText() const;
    QVariantList suggestions() const;

    // The pane's actions. `submit` is the composer's: it answers whether the text was taken, so
    // the field is emptied only then.
    Q_INVOKABLE void ask(const QString& question);
    Q_INVOKABLE bool submit(const QString& question);
    Q_INVOKABLE void clearConversation();
    Q_INVOKABLE void retry(const QString& exchangeID);
    Q_INVOKABLE void openSource(const QString& noteID);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void focusChanged();
    void headerChanged();

private:
    void threadChanged();

    AssistantThread& thread_;
    QPointer<NotesLibrary> library_;
    std::optional<Note> focus_;
    qsizetype shownRows_ = 0;
};

}  // namespace corvella
