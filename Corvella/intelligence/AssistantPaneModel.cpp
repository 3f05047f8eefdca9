#include "Corvella/intelligence/AssistantPaneModel.h"

#include "Corvella/library/NotesLibrary.h"

#include <QVariantMap>

namespace corvella {

namespace {

QVariantList suggestionValues(const QList<AssistantPaneModel::Suggestion>& list) {
    QVariantList values;
    for (const auto& s : list)
        values.append(QVariantMap{{QStringLiteral("id"), s.id},
                                  {QStringLiteral("symbol"), s.symbol},
                                  {QStringLiteral("question"), s.question}});
    return values;
}

}  // namespace

const QList<AssistantPaneModel::Suggestion>& AssistantPaneModel::acrossNotesSuggestions() {
    static const QList<Suggestion> list{
        {0, QStringLiteral("checklist"), tr("What did I decide this week?")},
        {1, QStringLiteral("person.2"), tr("Sum up my last meeting")},
        {2, QStringLiteral("arrow.turn.down.right"), tr("What do I still owe people?")},
    };
    return list;
}

const QList<AssistantPaneModel::Suggestion>& AssistantPaneModel::aboutNoteSuggestions() {
    static const QList<Suggestion> list{
        {0, QStringLiteral("checklist"), tr("What was decided here?")},
        {1, QStringLiteral("arrow.turn.down.right"), tr("What do I have to do next?")},
        {2, QStringLiteral("quote.bubble"), tr("Sum this up in three lines")},
    };
    return list;
}

AssistantPaneModel::AssistantPaneModel(AssistantThread& thread, NotesLibrary& library, QObject* parent)
    : QAbstractListModel(parent), thread_(thread), library_(&library) {
    shownRows_ = thread_.exchanges().size();
    connect(&thread_, &AssistantThread::exchangesChanged, this, &AssistantPaneModel::threadChanged);
    connect(&thread_, &AssistantThread::askingIDChanged, this, &AssistantPaneModel::threadChanged);
    connect(&library, &NotesLibrary::notesChanged, this, &AssistantPaneModel::headerChanged);
}

void AssistantPaneModel::setFocus(std::optional<Note> note) {
    const bool scopeChanged = note.has_value() != focus_.has_value() ||
                              (note && focus_ && (note->id != focus_->id || note->title != focus_->title));
    focus_ = std::move(note);
    if (!scopeChanged) return;
    emit focusChanged();
    emit headerChanged();
}

QString AssistantPaneModel::subtitle() const {
    if (focus_) return tr("Reads %1").arg(focus_->title);
    const int count = library_ ? int(library_->notes().size()) : 0;
    return count == 1 ? tr("Reads 1 note") : tr("Reads %1 notes").arg(count);
}

QString AssistantPaneModel::placeholder() const {
    return focus_ ? tr("Ask anything about this note") : tr("Ask about your notes");
}

QString AssistantPaneModel::welcomeTitle() const {
    return focus_ ? tr("Ask this note") : tr("Ask your notes");
}

QString AssistantPaneModel::welcomeText() const {
    return focus_ ? tr("Answers come from the note you have open, and are kept on it.")
                  : tr("Every answer names the notes it read, so you can open them.");
}

QVariantList AssistantPaneModel::suggestions() const {
    return suggestionValues(focus_ ? aboutNoteSuggestions() : acrossNotesSuggestions());
}

void AssistantPaneModel::ask(const QString& question) {
    if (!library_) return;
    if (focus_) {
        // The focus as it is now: opening another note later leaves this question's scope alone.
        const Note note = *focus_;
        const std::optional<QUuid> id = thread_.startExchange(question, note.id);
        if (!id) return;
        auto answering = thread_.answerAboutNote(*id, note, *library_);
        Q_UNUSED(answering);
        return;
    }
    auto asking = thread_.ask(question, library_->notes());
    Q_UNUSED(asking);
}

bool AssistantPaneModel::submit(const QString& question) {
    const QString trimmed = question.trimmed();
    // A blank question, or one sent while an answer is awaited, stays in the field.
    if (trimmed.isEmpty() || thread_.isAsking()) return false;
    ask(trimmed);
    return true;
}

void AssistantPaneModel::clearConversation() {
    thread_.setExchanges({});
}

void AssistantPaneModel::retry(const QString& exchangeID) {
    if (!library_) return;
    auto retrying = thread_.retry(QUuid::fromString(exchangeID), *library_);
    Q_UNUSED(retrying);
}

void AssistantPaneModel::openSource(const QString& noteID) {
    const QUuid id = QUuid::fromString(noteID);
    for (const AssistantThread::Exchange& exchange : thread_.exchanges())
        for (const Note& source : exchange.sources)
            if (source.id == id) {
                if (onOpen) onOpen(source);
                return;
            }
}

void AssistantPaneModel::threadChanged() {
    const qsizetype now = thread_.exchanges().size();
    // Additions at the end and a cleared list are told as such, so the view can animate them.
    if (now > shownRows_) {
        if (shownRows_ > 0) emit dataChanged(index(0), index(int(shownRows_) - 1));
        beginInsertRows({}, int(shownRows_), int(now) - 1);
        shownRows_ = now;
        endInsertRows();
    } else if (now < shownRows_) {
        beginResetModel();
        shownRows_ = now;
        endResetModel();
    } else if (now > 0) {
        emit dataChanged(index(0), index(int(now) - 1));
    }
    emit headerChanged();
}

int AssistantPaneModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(shownRows_);
}

QVariant AssistantPaneModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= thread_.exchanges().size()) return {};
    const AssistantThread::Exchange& e = thread_.exchanges()[index.row()];
    const bool asking = thread_.askingID() == e.id;
    switch (role) {
        case QuestionRole:
            return e.question;
        case AnswerRole:
            return e.answer.value_or(QString());
        case HasAnswerRole:
            return e.answer.has_value();
        case FailureRole:
            return e.failure.value_or(QString());
        case HasFailureRole:
            return e.failure.has_value();
        case IsAskingRole:
            return asking;
        case CanRetryRole:
            return e.failure.has_value() && e.retryable && !thread_.isAsking();
        case SourcesRole: {
            QVariantList sources;
            for (const Note& note : e.sources)
                sources.append(QVariantMap{{QStringLiteral("noteId"), note.id.toString(QUuid::WithoutBraces)},
                                           {QStringLiteral("title"), note.title},
                                           {QStringLiteral("isMeeting"), note.kind == NoteKind::meeting}});
            return sources;
        }
        case ExchangeIdRole:
            return e.id.toString(QUuid::WithoutBraces);
    }
    return {};
}

QHash<int, QByteArray> AssistantPaneModel::roleNames() const {
    return {{QuestionRole, "question"}, {AnswerRole, "answer"},         {HasAnswerRole, "hasAnswer"},
            {FailureRole, "failure"},   {HasFailureRole, "hasFailure"}, {IsAskingRole, "isAsking"},
            {CanRetryRole, "canRetry"}, {SourcesRole, "sources"},       {ExchangeIdRole, "exchangeId"}};
}

}  // namespace corvella

#include "moc_AssistantPaneModel.cpp"
