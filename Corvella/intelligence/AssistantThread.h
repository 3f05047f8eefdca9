#pragma once

#include "Corvella/intelligence/NoteIntelligence.h"

#include <QList>
#include <QObject>
#include <QUuid>
#include <optional>

namespace corvella {

class NotesLibrary;

// One Ask conversation of a library window, in memory only. One question is answered at a time;
// answers about one note are also stored on that note.
class AssistantThread : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isAsking READ isAsking NOTIFY askingIDChanged)
    Q_PROPERTY(bool isPresented READ isPresented WRITE setIsPresented NOTIFY isPresentedChanged)
public:
    struct Exchange {
        QUuid id = QUuid::createUuid();
        QString question;
        std::optional<QUuid> noteID;  // fixes the scope of every retry
        std::optional<QString> answer;
        QList<Note> sources;
        std::optional<QString> failure;
        // False when asking again cannot help (this copy has no server).
        bool retryable = true;
    };

    explicit AssistantThread(NoteIntelligence& intelligence, tessaline::Clock& clock = tessaline::Clock::system(),
                             QObject* parent = nullptr);

    const QList<Exchange>& exchanges() const { return exchanges_; }
    // Clearing the conversation; a request under way still ends, and its result is dropped.
    void setExchanges(QList<Exchange> exchanges);
    std::optional<QUuid> askingID() const { return askingID_; }
    bool isAsking() const { return askingID_.has_value(); }
    bool isPresented() const { return isPresented_; }
    void setIsPresented(bool presented);

    // None when the question is empty or another is being answered.
    std::optional<QUuid> startExchange(const QString& question, std::optional<QUuid> noteID);
    QCoro::Task<> ask(QString question, QList<Note> notes);
    QCoro::Task<> answerAcrossNotes(QUuid id, QList<Note> notes);
    QCoro::Task<> answerAboutNote(QUuid id, Note note, NotesLibrary& library);
    QCoro::Task<> retry(QUuid id, NotesLibrary& library);
    std::optional<qsizetype> indexOfExchange(const QUuid& id) const;

signals:
    void exchangesChanged();
    void askingIDChanged();
    void isPresentedChanged();

private:
    void setAskingID(std::optional<QUuid> id);

    NoteIntelligence& intelligence_;
    tessaline::Clock& clock_;
    QList<Exchange> exchanges_;
    std::optional<QUuid> askingID_;
    bool isPresented_ = false;
};

}  // namespace corvella
