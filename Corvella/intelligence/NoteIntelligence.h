#pragma once

#include "Corvella/intelligence/AskContext.h"
#include "Corvella/intelligence/IdeaRequests.h"
#include "Corvella/notes/Note.h"
#include "Corvella/notes/RepurposeTarget.h"
#include "Corvella/search/NoteChunk.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/Profile.h"
#include "Corvella/spaces/Space.h"
#include "TessalineUtils/Clock.h"

#include <qcoro/qcorotask.h>
#include <QLoggingCategory>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcNoteIntelligence)
Q_DECLARE_LOGGING_CATEGORY(lcEnhancementClientRequests)

namespace corvella {

// The one way the application asks the language service about notes. Each operation builds its
// instruction and message here, sends one request under a time limit and vets the answer; it
// stores nothing. Operations never throw: they give a result or a Failure.
class NoteIntelligence {
public:
    struct Failure {
        enum class Kind {
            service,
            nothingToWorkFrom,
            tooShortToSummarise,
            summaryRefused,
            offline,
            timedOut,
            refused,
            consentRequired,
            // No server in this copy's configuration: trying again cannot help.
            notConfigured
        };
        Kind kind = Kind::service;
        QString text;  // `service` only: what went wrong, for logs and comparison; never shown

        static Failure of(Kind kind) { return {kind, {}}; }
        QString message() const;
        // For logs: the case's name, and the (capped) text of `service`.
        QString caseName() const;
        // True for failures about the note itself; the others (offline, time-out, consent) may
        // pass on a later try.
        bool isAboutTheNote() const {
            return kind == Kind::service || kind == Kind::nothingToWorkFrom || kind == Kind::refused;
        }
        // False without a server: the same request can only fail again.
        bool retryCanHelp() const { return kind != Kind::notConfigured; }
        bool operator==(const Failure&) const = default;
    };
    template <typename T>
    using Result = std::expected<T, Failure>;

    using Purpose = EnhancementClient::Purpose;
    // `EnhancementClient::generate`: instruction, message, deep model, purpose, token limit.
    using Generate =
        std::function<QCoro::Task<QString>(QString, QString, bool, Purpose, int, tessaline::CancellationToken)>;
    using ProfileProvider = std::function<QCoro::Task<Profile>()>;
    // The passage index's search; none when the index failed.
    using PassageSearch = std::function<QCoro::Task<std::optional<QList<NoteChunk>>>(QList<Note>, QString, qsizetype,
                                                                                     std::optional<qsizetype>)>;

    static constexpr auto timeLimit = std::chrono::seconds(120);

    NoteIntelligence(EnhancementClient client, ProfileProvider profile,
                     tessaline::Clock& clock = tessaline::Clock::system(), PassageSearch search = {});
    // For tests: any generator in place of the server client.
    NoteIntelligence(Generate generate, ProfileProvider profile, tessaline::Clock& clock, PassageSearch search);

    // The summary of a note; Spaces are offered for filing when the note has none.
    QCoro::Task<Result<NoteSummary>> summarize(Note note, QList<Space> spaces);
    // A short title for a note.
    QCoro::Task<Result<QString>> title(Note note);
    // A piece of the given kind written from the note.
    QCoro::Task<Result<QString>> repurpose(Note note, RepurposeTarget target);

    // For the ideas: up to three new claims grounded in the note, titles for kept ideas, groups of
    // ideas that state the same claim, and a piece written from one idea's passages.
    QCoro::Task<Result<QList<IdeaProposal>>> proposeIdeas(Note note, QList<Idea> kept);
    QCoro::Task<Result<QHash<QUuid, QString>>> nameIdeas(QList<Idea> ideas);
    QCoro::Task<Result<QList<QList<QUuid>>>> groupIdeas(QList<Idea> ideas);
    QCoro::Task<Result<QString>> writeFromIdea(Idea idea, RepurposeTarget target);

    QCoro::Task<Result<QString>> askAboutNote(QString question, Note note);
    struct Answer {
        QString text;
        QList<Note> sources;  // each once, in the order of their passages in the context
    };
    QCoro::Task<Result<Answer>> askAcrossNotes(QString question, QList<Note> notes);

    // One request: the call races the time limit; errors become failures and are logged.
    QCoro::Task<Result<QString>> request(QString instruction, QString message, Purpose purpose, bool deep,
                                         int maxTokens);

    // Whether the user files notes into Spaces; read at each summary.
    void setOrganisationSetting(std::function<bool()> enabled) { organisationEnabled_ = std::move(enabled); }

private:
    QCoro::Task<Profile> readProfile();
    Result<NoteSummary> finishSummary(const QString& answer, const QList<Space>& offered) const;
    QCoro::Task<Result<QString>> ask(AskScope scope, QString context, QString question);

    Generate generate_;
    ProfileProvider profile_;
    tessaline::Clock& clock_;
    PassageSearch search_;
    std::function<bool()> organisationEnabled_;
};

}  // namespace corvella
