#include "Corvella/brief/MeetingIntelligence.h"

#include "Corvella/server/TimedRequest.h"
#include "TessalineUtils/Logging.h"

#include <QCoreApplication>

CORVELLA_LOG(lcMeetingIntelligence, "MeetingIntelligence")

namespace corvella {

namespace {
using MeetingFailure = MeetingIntelligence::Failure;

// Server texts can be long and are not ours; the log keeps their start.
QString meetingLogText(const QString& text) {
    return text.size() > 200 ? text.left(200) + u"…"_qs : text;
}

MeetingFailure meetingFailureOf(std::exception_ptr error, EnhancementClient::Purpose purpose) {
    using K = EnhancementClient::ErrorKind;
    MeetingFailure failure;
    QString description;
    try {
        std::rethrow_exception(error);
    } catch (const EnhancementClient::ClientError& e) {
        description = describeEnhancementError(e);
        switch (e.kind()) {
            case K::offline:
                failure.kind = MeetingFailure::Kind::offline;
                break;
            case K::timedOut:
                failure.kind = MeetingFailure::Kind::timedOut;
                break;
            case K::consentRequired:
                failure.kind = MeetingFailure::Kind::consentRequired;
                break;
            case K::notConfigured:
                failure.kind = MeetingFailure::Kind::notConfigured;
                break;
            case K::server:
                failure.text = e.text();
                break;
            default:
                failure.text = description;
                break;
        }
    } catch (const std::exception& e) {
        description = QString::fromUtf8(e.what());
        failure.text = description;
    } catch (...) {
        description = u"unknown error"_qs;
        failure.text = description;
    }
    qCCritical(lcMeetingIntelligence, "%s request failed: %s", qUtf8Printable(EnhancementClient::rawValue(purpose)),
               qUtf8Printable(meetingLogText(description)));
    return failure;
}
}  // namespace

QString MeetingIntelligence::Failure::message() const {
    switch (kind) {
        case Kind::service:
            return QCoreApplication::translate("MeetingIntelligence", "Something went wrong on our side.");
        case Kind::notEnoughSaidYet:
            return QCoreApplication::translate("MeetingIntelligence", "Not enough has been said yet.");
        case Kind::offline:
            return QCoreApplication::translate("MeetingIntelligence",
                                               "No internet, so the list has stopped. The recording is safe.");
        case Kind::timedOut:
            return QCoreApplication::translate("MeetingIntelligence", "That took too long. Trying again shortly.");
        case Kind::refused:
            return QCoreApplication::translate("MeetingIntelligence", "Nothing came back this time.");
        case Kind::consentRequired:
            return QCoreApplication::translate(
                "MeetingIntelligence", "Sending this is off. Turn it on in About, under What leaves this device.");
        case Kind::notConfigured:
            return EnhancementClient::notConfiguredMessage();
    }
    return {};
}

QString MeetingIntelligence::Failure::description() const {
    switch (kind) {
        case Kind::service:
            return u"service(%1)"_qs.arg(meetingLogText(text));
        case Kind::notEnoughSaidYet:
            return u"notEnoughSaidYet"_qs;
        case Kind::offline:
            return u"offline"_qs;
        case Kind::timedOut:
            return u"timedOut"_qs;
        case Kind::refused:
            return u"refused"_qs;
        case Kind::consentRequired:
            return u"consentRequired"_qs;
        case Kind::notConfigured:
            return u"notConfigured"_qs;
    }
    return {};
}

MeetingIntelligence::MeetingIntelligence(EnhancementClient client, tessaline::Clock& clock)
    : MeetingIntelligence(
          [client](QString prompt, QString material, bool deep, Purpose purpose, int maxTokens,
                   tessaline::CancellationToken token) {
              return client.generate(std::move(prompt), std::move(material), deep, purpose, maxTokens, token);
          },
          [client](QString transcript, tessaline::CancellationToken token) {
              return client.coachCue(std::move(transcript), token);
          },
          clock) {}

MeetingIntelligence::MeetingIntelligence(Generate generate, Coach coach, tessaline::Clock& clock)
    : generate_(std::move(generate)), coach_(std::move(coach)), clock_(clock) {}

QCoro::Task<MeetingIntelligence::Result<QString>> MeetingIntelligence::generate(std::chrono::seconds limit,
                                                                                QString prompt, QString material,
                                                                                bool deep, int maxTokens) {
    std::function<QCoro::Task<QString>(tessaline::CancellationToken)> operation =
        [generate = generate_, prompt, material, deep, maxTokens](tessaline::CancellationToken token) {
            return generate(prompt, material, deep, Purpose::summaries, maxTokens, token);
        };
    auto racing = raceAgainstLimit<QString>(clock_, limit, std::move(operation));
    const std::expected<QString, std::exception_ptr> answer = co_await std::move(racing);
    if (!answer) co_return std::unexpected(meetingFailureOf(answer.error(), Purpose::summaries));
    const QString trimmed = answer->trimmed();
    if (trimmed.isEmpty()) co_return std::unexpected(Failure{Failure::Kind::refused, {}});
    co_return trimmed;
}

QCoro::Task<MeetingIntelligence::Result<BriefReading>> MeetingIntelligence::readBrief(QString material,
                                                                                      LiveLine::Slots offered) {
    const QString instructions = BriefReading::readingInstructions(offered);
    material = material.trimmed();
    if (material.isEmpty()) co_return std::unexpected(Failure{Failure::Kind::notEnoughSaidYet, {}});
    auto asking = generate(readingLimit, instructions, material, false, 700);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(answer.error());
    const BriefReading reading = BriefReading::parse(*answer, offered);
    if (reading == BriefReading{}) co_return std::unexpected(Failure{Failure::Kind::refused, {}});
    co_return reading;
}

QCoro::Task<MeetingIntelligence::Result<std::optional<CoachCue>>> MeetingIntelligence::coachCue(QString transcript) {
    transcript = transcript.trimmed();
    if (transcript.isEmpty()) co_return std::unexpected(Failure{Failure::Kind::notEnoughSaidYet, {}});
    std::function<QCoro::Task<std::optional<CoachCue>>(tessaline::CancellationToken)> operation =
        [coach = coach_, transcript](tessaline::CancellationToken token) { return coach(transcript, token); };
    auto racing = raceAgainstLimit<std::optional<CoachCue>>(clock_, cueLimit, std::move(operation));
    const std::expected<std::optional<CoachCue>, std::exception_ptr> cue = co_await std::move(racing);
    if (!cue) co_return std::unexpected(meetingFailureOf(cue.error(), Purpose::tasks));
    co_return *cue;
}

QCoro::Task<MeetingIntelligence::Result<Debrief>> MeetingIntelligence::writeDebrief(QString material, CallKind kind) {
    const QString instructions = BriefReading::debriefInstructions(kind.who, kind.purpose);
    material = material.trimmed();
    if (material.isEmpty()) co_return std::unexpected(Failure{Failure::Kind::notEnoughSaidYet, {}});
    auto asking = generate(debriefLimit, instructions, material, true, 1024);
    const Result<QString> answer = co_await std::move(asking);
    if (!answer) co_return std::unexpected(answer.error());
    const Debrief debrief = BriefReading::parseDebrief(*answer, clock_.now());
    if (debrief.verdict.trimmed().isEmpty()) co_return std::unexpected(Failure{Failure::Kind::refused, {}});
    co_return debrief;
}

}  // namespace corvella
