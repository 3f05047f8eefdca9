#include "Corvella/server/EnhancementService.h"

#include "Corvella/server/AutoCleanupLevel.h"
#include "Corvella/server/OneShotEvent.h"
#include "TessalineUtils/Logging.h"
#include "platform/workspace/DesktopEntries.h"

#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>

CORVELLA_LOG(lcService, "EnhancementService")

namespace corvella {

namespace {

using ClientError = EnhancementClient::ClientError;
using ErrorKind = EnhancementClient::ErrorKind;

struct Race {
    QObject context;
    OneShotEvent decided{&context};
    OneShotEvent rewriteEnded{&context};
    std::optional<QString> text;
    std::exception_ptr error;

    void offer(std::optional<QString> t, std::exception_ptr e) {
        if (decided.fired()) return;
        text = std::move(t);
        error = e;
        decided.fire();
    }
};

}  // namespace

const QString EnhancementService::mediumCleanupSentence = QStringLiteral(
    "Also edit for clarity and concision: cut what the sentence does not need and tighten what is left. Do not change "
    "the meaning or add anything that was not said.");

EnhancementService::EnhancementService(EnhancementClient client, EnhancementPolicy& policy, ProfileProvider profile,
                                       tessaline::Preferences& prefs, tessaline::Clock& clock)
    : client_(std::move(client)), policy_(policy), profile_(std::move(profile)), prefs_(prefs), clock_(clock) {}

FallbackReason EnhancementService::reasonFor(std::exception_ptr error, bool* logged) {
    using K = FallbackReason::Kind;
    if (logged) *logged = false;
    try {
        std::rethrow_exception(error);
    } catch (const ClientError& e) {
        if (logged) *logged = true;
        switch (e.kind()) {
            case ErrorKind::quotaExhausted:
                return {K::quotaExhausted, {}, e.resetsAt()};
            case ErrorKind::server:
                return {K::serviceError, e.text()};
            case ErrorKind::consentRequired:
                return {K::notConsented};
            case ErrorKind::offline:
                return {K::offline};
            case ErrorKind::timedOut:
                return {K::timedOut};
            case ErrorKind::unauthorized:
            case ErrorKind::sessionExpired:
                return {K::notAuthorized};
            case ErrorKind::notConfigured:
                return {K::serviceError, QStringLiteral("not configured")};
        }
    } catch (const Error& e) {
        return {K::serviceError, e.message()};
    } catch (const std::exception& e) {
        return {K::serviceError, QString::fromUtf8(e.what())};
    } catch (...) {
    }
    return {K::serviceError, QStringLiteral("unknown error")};
}

QCoro::Task<QString> EnhancementService::rewrite(PromptPreset preset, QString text,
                                                 tessaline::CancellationToken token) const {
    const QString instruction = preset.fullInstruction();
    Profile profile = Profile::empty(clock_.now());
    if (profile_) {
        auto fetching = profile_();
        profile = co_await std::move(fetching);
    }
    token.throwIfCancelled();
    const QString prompt = appendingProfileBackground(instruction, profile, 4000);
    auto sent =
        client_.enhance(prompt, text, preset.usesDeepModel, EnhancementClient::Purpose::rewrite, std::nullopt, token);
    co_return co_await std::move(sent);
}

QCoro::Task<EnhancementService::Outcome> EnhancementService::enhance(QString text,
                                                                     std::optional<QString> bundleIdentifier,
                                                                     std::optional<QUuid> presetID) {
    using K = FallbackReason::Kind;
    if (!policy_.isEnabled()) co_return Outcome::fellBack(text, {K::disabled});
    if (bundleIdentifier && platform::DesktopEntries::namesOneOf(*bundleIdentifier, policy_.blocklist()))
        co_return Outcome::fellBack(text, {K::appBlocked, *bundleIdentifier});
    PromptPreset preset = policy_.resolvePreset(presetID, bundleIdentifier);
    if (AutoCleanupLevels::current(prefs_) == AutoCleanupLevel::medium)
        preset = preset.appendingInstruction(mediumCleanupSentence);

    auto race = std::make_shared<Race>();
    const tessaline::CancellationToken token = tessaline::CancellationToken::make();
    auto child = [](std::shared_ptr<Race> race, const EnhancementService* self, PromptPreset preset, QString text,
                    tessaline::CancellationToken token) -> QCoro::Task<> {
        try {
            auto rewriting = self->rewrite(std::move(preset), std::move(text), token);
            QString result = co_await std::move(rewriting);
            race->offer(std::move(result), nullptr);
        } catch (...) {
            race->offer(std::nullopt, std::current_exception());
        }
        race->rewriteEnded.fire();
    };
    auto running = child(race, this, preset, text, token);
    const tessaline::TimerHandle limit = clock_.schedule(timeLimit, &race->context, [race] {
        race->offer(std::nullopt, std::make_exception_ptr(ClientError(ErrorKind::timedOut)));
    });

    co_await race->decided;
    limit.cancel();
    if (!race->rewriteEnded.fired()) {
        token.cancel();
        co_await race->rewriteEnded;
    }

    if (race->text) {
        // A blank answer to real speech would type nothing; keep the words instead.
        if (race->text->trimmed().isEmpty() && !text.trimmed().isEmpty())
            co_return Outcome::fellBack(text, {K::serviceError, QStringLiteral("empty rewrite")});
        co_return Outcome::enhanced(*race->text);
    }
    bool logged = false;
    const FallbackReason reason = reasonFor(race->error, &logged);
    if (logged) qCCritical(lcService, "enhancement fell back: %s", qUtf8Printable(reason.description()));
    co_return Outcome::fellBack(text, reason);
}

}  // namespace corvella
