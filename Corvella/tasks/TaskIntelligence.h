#pragma once

#include "Corvella/notes/Note.h"
#include "Corvella/notes/NoteRole.h"
#include "Corvella/server/EnhancementClient.h"
#include "Corvella/server/Profile.h"
#include "Corvella/spaces/Space.h"
#include "Corvella/tasks/ProposedTask.h"
#include "TessalineUtils/Clock.h"

#include <chrono>
#include <expected>
#include <functional>

#include <qcoro/qcorotask.h>

namespace corvella {

// The language work of the tasks side: the day's proposal, tasks read out of a note and a first
// "About you" drafted from notes, each one server request raced against a time limit. Runs on the
// main thread; its requests never overlap their own parsing.
class TaskIntelligence {
public:
    enum class FailureKind {
        service,
        nothingToWorkFrom,
        profileEmpty,
        offline,
        timedOut,
        refused,
        consentRequired,
        // No server in this copy's configuration: trying again cannot help.
        notConfigured
    };
    struct Failure {
        FailureKind kind = FailureKind::service;
        QString serviceText;  // for service
        QString message() const;
        bool operator==(const Failure&) const = default;
    };
    template <typename T>
    using Result = std::expected<T, Failure>;

    struct Reading {
        QList<ProposedTask> proposals;
        NoteVerdict verdict;
        bool operator==(const Reading&) const = default;
    };

    // The one request: instruction, material, deep model, purpose, token limit. By default the client's
    // `generate`; tests and the e2e runs hand in their own.
    using Generate = std::function<QCoro::Task<QString>(QString, QString, bool, EnhancementClient::Purpose, int,
                                                        tessaline::CancellationToken)>;

    static constexpr std::chrono::seconds requestLimit{120};
    static constexpr std::chrono::seconds draftLimit{60};

    TaskIntelligence(EnhancementClient client, tessaline::Clock& clock = tessaline::Clock::system());
    TaskIntelligence(Generate generate, tessaline::Clock& clock = tessaline::Clock::system());

    QCoro::Task<Result<CoachProposal>> proposeFocus(QString input, bool hasWork);
    QCoro::Task<Result<Reading>> readNote(Note note, QStringList lifeAreas, QList<Space> spaces);
    QCoro::Task<Result<Profile>> draftProfile(QString material);

    // Answer formats, exposed for their tests.
    static Result<CoachProposal> parseFocusAnswer(const QString& answer);
    static Reading parseNoteAnswer(const QString& answer, const QList<Space>& spaces);
    static std::optional<Profile> parseProfileDraft(const QString& answer, const QDateTime& now);
    static QString noteInput(const Note& note, const QStringList& lifeAreas, const QList<Space>& spaces);

private:
    QCoro::Task<Result<QString>> request(std::chrono::seconds limit, EnhancementClient::Purpose purpose, QString prompt,
                                         QString message, bool deep, int maxTokens);

    Generate generate_;
    tessaline::Clock& clock_;
};

// The material the profile is drafted from: what the user wrote about themselves and their latest notes.
QString profileDraftingInput(const Profile& profile, const QList<Note>& notes);

}  // namespace corvella
