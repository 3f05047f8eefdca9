#include "Corvella/intelligence/AssistantThread.h"

#include "Corvella/library/NotesLibrary.h"

namespace corvella {

AssistantThread::AssistantThread(NoteIntelligence& intelligence, tessaline::Clock& clock, QObject* parent)
    : QObject(parent), intelligence_(intelligence), clock_(clock) {}

void AssistantThread::setExchanges(QList<Exchange> exchanges) {
    exchanges_ = std::move(exchanges);
    emit exchangesChanged();
}

void AssistantThread::setIsPresented(bool presented) {
    if (presented == isPresented_) return;
    isPresented_ = presented;
    emit isPresentedChanged();
}

void AssistantThread::setAskingID(std::optional<QUuid> id) {
    if (id == askingID_) return;
    askingID_ = id;
    emit askingIDChanged();
}

std::optional<qsizetype> AssistantThread::indexOfExchange(const QUuid& id) const {
    for (qsizetype i = 0; i < exchanges_.size(); ++i)
        if (exchanges_[i].id == id) return i;
    return std::nullopt;
}

std::optional<QUuid> AssistantThread::startExchange(const QString& question, std::optional<QUuid> noteID) {
    const QString trimmed = question.trimmed();
    if (trimmed.isEmpty() || isAsking()) return std::nullopt;
    setIsPresented(true);
    Exchange exchange;
    exchange.question = trimmed;
    exchange.noteID = noteID;
    exchanges_.append(exchange);
    emit exchangesChanged();
    return exchange.id;
}

QCoro::Task<> AssistantThread::ask(QString question, QList<Note> notes) {
    const auto id = startExchange(question, std::nullopt);
    if (!id) co_return;
    auto answering = answerAcrossNotes(*id, std::move(notes));
    co_await std::move(answering);
}

QCoro::Task<> AssistantThread::answerAcrossNotes(QUuid id, QList<Note> notes) {
    const auto at = indexOfExchange(id);
    if (!at) co_return;
    const QString question = exchanges_[*at].question;
    setAskingID(id);
    auto asking = intelligence_.askAcrossNotes(question, std::move(notes));
    const auto result = co_await std::move(asking);
    setAskingID(std::nullopt);
    // Positions may have changed during the wait; the exchange may be gone.
    const auto now = indexOfExchange(id);
    if (!now) co_return;
    Exchange& exchange = exchanges_[*now];
    if (result) {
        exchange.answer = result->text;
        exchange.sources = result->sources;
    } else {
        exchange.failure = result.error().message();
        exchange.retryable = result.error().retryCanHelp();
    }
    emit exchangesChanged();
}

QCoro::Task<> AssistantThread::answerAboutNote(QUuid id, Note note, NotesLibrary& library) {
    const auto at = indexOfExchange(id);
    if (!at) co_return;
    const QString question = exchanges_[*at].question;
    setAskingID(id);
    auto asking = intelligence_.askAboutNote(question, note);
    const auto result = co_await std::move(asking);
    setAskingID(std::nullopt);
    const auto now = indexOfExchange(id);
    if (!now) co_return;
    Exchange& exchange = exchanges_[*now];
    if (!result) {
        exchange.failure = result.error().message();
        exchange.retryable = result.error().retryCanHelp();
        emit exchangesChanged();
        co_return;
    }
    exchange.answer = *result;
    exchange.sources = {note};
    emit exchangesChanged();
    // The note as it is now; a note deleted meanwhile keeps nothing.
    std::optional<Note> current = library.lookupNote(note.id);
    if (!current) co_return;
    NoteExchange stored;
    stored.question = question;
    stored.answer = *result;
    stored.askedAt = clock_.now();
    current->exchanges.append(stored);
    library.saveNote(*current, true);
}

QCoro::Task<> AssistantThread::retry(QUuid id, NotesLibrary& library) {
    if (isAsking()) co_return;
    const auto at = indexOfExchange(id);
    if (!at) co_return;
    Exchange& exchange = exchanges_[*at];
    exchange.failure.reset();
    exchange.answer.reset();
    exchange.sources.clear();
    emit exchangesChanged();
    if (!exchange.noteID) {
        auto answering = answerAcrossNotes(id, library.notes());
        co_await std::move(answering);
        co_return;
    }
    const std::optional<Note> note = library.lookupNote(*exchange.noteID);
    if (!note) {
        exchange.failure = tr("That note is gone, so there's nothing to ask.");
        emit exchangesChanged();
        co_return;
    }
    auto answering = answerAboutNote(id, *note, library);
    co_await std::move(answering);
}

}  // namespace corvella

#include "moc_AssistantThread.cpp"
