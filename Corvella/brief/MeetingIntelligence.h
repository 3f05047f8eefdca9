#pragma once

#include "Corvella/brief/BriefReading.h"
#include "Corvella/server/EnhancementClient.h"
#include "TessalineUtils/Clock.h"

#include <chrono>
#include <expected>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvella {

// The live brief's requests to the server: readings, coaching cues and the debrief. Every outcome is a
// value: the record asked for, or a Failure whose message the brief can show.
class MeetingIntelligence {
public:
    struct Failure {
        // notConfigured: no server in this copy's configuration, so nothing is sent.
        enum class Kind { service, notEnoughSaidYet, offline, timedOut, refused, consentRequired, notConfigured };
        Kind kind = Kind::service;
        QString text;  // `service` only: for the log, never shown
        bool operator==(const Failure&) const = default;

        QString message() const;
        // For log lines: the case, and for `service` its text, capped.
        QString description() const;
        // The user switched sending off, or there is no server: trying again cannot help.
        bool isFinal() const { return kind == Kind::consentRequired || kind == Kind::notConfigured; }
    };
    template <typename T>
    using Result = std::expected<T, Failure>;

    using Purpose = EnhancementClient::Purpose;
    // `EnhancementClient::generate` and `coachCue`; tests hand in their own.
    using Generate =
        std::function<QCoro::Task<QString>(QString, QString, bool, Purpose, int, tessaline::CancellationToken)>;
    using Coach = std::function<QCoro::Task<std::optional<CoachCue>>(QString, tessaline::CancellationToken)>;

    static constexpr std::chrono::seconds readingLimit{25};
    static constexpr std::chrono::seconds cueLimit{20};
    static constexpr std::chrono::seconds debriefLimit{120};

    MeetingIntelligence(EnhancementClient client, tessaline::Clock& clock = tessaline::Clock::system());
    MeetingIntelligence(Generate generate, Coach coach, tessaline::Clock& clock = tessaline::Clock::system());

    QCoro::Task<Result<BriefReading>> readBrief(QString material, LiveLine::Slots offered);
    // None is a success: the server has no cue for this moment.
    QCoro::Task<Result<std::optional<CoachCue>>> coachCue(QString transcript);
    QCoro::Task<Result<Debrief>> writeDebrief(QString material, CallKind kind);

private:
    QCoro::Task<Result<QString>> generate(std::chrono::seconds limit, QString prompt, QString material, bool deep,
                                          int maxTokens);

    Generate generate_;
    Coach coach_;
    tessaline::Clock& clock_;
};

}  // namespace corvella
